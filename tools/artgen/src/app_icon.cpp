/*
 * Supplies the icon drawing as SVG text and packs already rendered images into Windows and Apple
 * icon containers. Both encoders prepare the image data before the headers that depend on its
 * size, because those headers record byte lengths and, for Windows, offsets. The byte helpers
 * differ in order: the Windows format is little-endian, the Apple one big-endian.
 */
#include "app_icon.hpp"

#include <stdexcept>

#include "png_io.hpp"

namespace artgen {

// Shapes are painted in sequence, so later ones cover earlier ones: rim, background, glow, star,
// then the sword. The smaller second hexagon leaves the first visible as the rim. The blade's
// gradient stops at 0.5 and 0.51 make a sharp ridge at x = 128, midway between its edges at 120
// and 136. Gradient ids must match their url(#...) references.
std::string app_icon_svg() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\"><defs>"
           "<linearGradient id=\"rim\" x1=\"0\" y1=\"0\" x2=\"0.3\" y2=\"1\"><stop offset=\"0\" stop-color=\"#fbe9b0\"/>"
           "<stop offset=\"0.5\" stop-color=\"#c8aa6e\"/><stop offset=\"1\" stop-color=\"#5e4620\"/></linearGradient>"
           "<radialGradient id=\"bg\" cx=\"0.5\" cy=\"0.35\" r=\"0.75\"><stop offset=\"0\" stop-color=\"#4b2f8f\"/>"
           "<stop offset=\"0.6\" stop-color=\"#1d1442\"/><stop offset=\"1\" stop-color=\"#0a0818\"/></radialGradient>"
           "<linearGradient id=\"blade\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"#ffffff\"/>"
           "<stop offset=\"0.5\" stop-color=\"#d8dde8\"/><stop offset=\"0.51\" stop-color=\"#8e97ab\"/><stop offset=\"1\" "
           "stop-color=\"#b7bfd0\"/></linearGradient>"
           "<radialGradient id=\"glow\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"#b99cff\" "
           "stop-opacity=\"0.8\"/>"
           "<stop offset=\"1\" stop-color=\"#8b5cf6\" stop-opacity=\"0\"/></radialGradient></defs>"
           "<path d=\"M128 6 L234 67 L234 189 L128 250 L22 189 L22 67 Z\" fill=\"url(#rim)\" stroke=\"#1a1206\" "
           "stroke-width=\"4\"/>"
           "<path d=\"M128 24 L218 76 L218 180 L128 232 L38 180 L38 76 Z\" fill=\"url(#bg)\"/>"
           "<circle cx=\"128\" cy=\"124\" r=\"70\" fill=\"url(#glow)\"/>"
           "<path d=\"M128 44 L141 111 L208 124 L141 137 L128 204 L115 137 L48 124 L115 111 Z\" fill=\"#c8aa6e\" "
           "opacity=\"0.9\"/>"
           "<path d=\"M128 70 L134 118 L182 124 L134 130 L128 178 L122 130 L74 124 L122 118 Z\" fill=\"#f6e3a8\"/>"
           "<path d=\"M120 40 L128 26 L136 40 L136 160 L128 172 L120 160 Z\" fill=\"url(#blade)\" stroke=\"#14101e\" "
           "stroke-width=\"3\"/>"
           "<path d=\"M96 160 L160 160 L156 172 L100 172 Z\" fill=\"url(#rim)\" stroke=\"#14101e\" stroke-width=\"3\"/>"
           "<path d=\"M122 172 L134 172 L134 204 L122 204 Z\" fill=\"#5b3a1e\" stroke=\"#14101e\" stroke-width=\"3\"/>"
           "<circle cx=\"128\" cy=\"212\" r=\"9\" fill=\"url(#rim)\" stroke=\"#14101e\" stroke-width=\"3\"/>"
           "<circle cx=\"128\" cy=\"166\" r=\"4\" fill=\"#a78bfa\"/></svg>\n";
}

namespace {
// Low byte first: 0x1234 is stored as 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(std::uint8_t(v & 255));
    b.push_back(std::uint8_t((v >> 8) & 255));
}
void put32(std::vector<std::uint8_t>& b, unsigned v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}
// High byte first: 264 is stored as 00 00 01 08. The shift must be signed, since the loop ends
// when it falls below zero.
void put32be(std::vector<std::uint8_t>& b, unsigned v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(std::uint8_t((v >> s) & 255));
}

// Builds the bitmap as an icon stores it: a 40-byte header, colour rows and a one-bit mask,
// without the header of a standalone BMP file. Width serves as height too, so the image must be
// square; encode_ico() checks that first.
std::vector<std::uint8_t> dib(const Image& img) {
    int n = img.width;
    std::vector<std::uint8_t> b;
    put32(b, 40);
    put32(b, unsigned(n));
    // A 32-pixel icon therefore states a height of 64.
    put32(b, unsigned(n * 2));  // colour rows + mask rows
    put16(b, 1);
    put16(b, 32);
    // The first zero means uncompressed pixels, for which the image size that follows may be zero
    // too; resolution and palette counts are also left at zero.
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
    auto px = img.to_rgba8();
    for (int y = n - 1; y >= 0; --y)  // bottom-up BGRA
        for (int x = 0; x < n; ++x) {
            // The source is RGBA, so red and blue swap places on output.
            const std::uint8_t* p = &px[(std::size_t(y) * n + x) * 4];
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
            b.push_back(p[3]);
        }
    // Mask rows are padded to whole 32-bit units: 16 pixels take 4 bytes, 48 pixels take 8.
    int mask_row = ((n + 31) / 32) * 4;
    for (int y = n - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(std::size_t(mask_row), 0);
        // Only fully transparent pixels set a mask bit, with the leftmost pixel in the highest
        // bit. Pixel 10 sets 0x20 in byte 1.
        for (int x = 0; x < n; ++x)
            if (px[(std::size_t(y) * n + x) * 4 + 3] == 0) row[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}
}  // namespace

// Writes the file header, one directory entry per image, then the image data in the same order.
// That shared order keeps the recorded offsets valid.
std::vector<std::uint8_t> encode_ico(const std::vector<Image>& images) {
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const auto& img : images) {
        if (img.width != img.height || img.width > 256) throw std::runtime_error("icon images must be square, at most 256");
        blobs.push_back(img.width == 256 ? encode_png(img) : dib(img));
    }
    std::vector<std::uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, unsigned(images.size()));
    // Data starts after the 6-byte header and 16 bytes per entry, so at byte 38 for two images.
    unsigned offset = 6 + 16 * unsigned(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        int n = images[i].width;
        // The size field is a single byte and cannot hold 256, which the format writes as 0.
        out.push_back(std::uint8_t(n == 256 ? 0 : n));
        out.push_back(std::uint8_t(n == 256 ? 0 : n));
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, 32);
        put32(out, unsigned(blobs[i].size()));
        put32(out, offset);
        // Advanced after the entry is written, so it points at the next image's data.
        offset += unsigned(blobs[i].size());
    }
    for (const auto& b : blobs) out.insert(out.end(), b.begin(), b.end());
    return out;
}

std::vector<std::uint8_t> encode_icns(const std::vector<Image>& images) {
    std::vector<std::uint8_t> body;
    for (const auto& img : images) {
        const char* type = nullptr;
        // Width alone selects the entry code. The default case continues the outer loop, so an
        // image of another size, such as 48, is left out without an error.
        switch (img.width) {
            case 32: type = "ic11"; break;  // 16@2x
            case 64: type = "ic12"; break;  // 32@2x
            case 128: type = "ic07"; break;
            case 256: type = "ic08"; break;
            case 512: type = "ic09"; break;
            case 1024: type = "ic10"; break;
            default: continue;
        }
        auto png = encode_png(img);
        body.insert(body.end(), type, type + 4);
        // The length covers the entry's own 8 bytes of code and length: a 1000-byte PNG is
        // recorded as 1008.
        put32be(body, unsigned(png.size() + 8));
        body.insert(body.end(), png.begin(), png.end());
    }
    // The file header counts itself in the same way; with no usable image the result is just these
    // 8 bytes.
    std::vector<std::uint8_t> out = {'i', 'c', 'n', 's'};
    put32be(out, unsigned(body.size() + 8));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace artgen
