/*
 * Converts between pixels and PNG bytes in memory with libpng, and reads and writes whole files.
 * Encoders return bytes that a caller can hand to write_file, and decode_png takes what read_file
 * returns. libpng errors become C++ exceptions, which the encoder and decoder catch just long
 * enough to free the libpng structures.
 */
#include "png_io.hpp"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace artgen {

namespace {
void png_write_cb(png_structp png, png_bytep data, png_size_t len) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + len);
}
void png_flush_cb(png_structp) {}
// libpng requires that this callback does not return; the throw meets that and carries the message
// to the catch blocks below.
void png_error_cb(png_structp, png_const_charp msg) { throw std::runtime_error(std::string("png: ") + msg); }
void png_warn_cb(png_structp, png_const_charp) {}

// Borrows the input bytes; both they and the cursor must outlive the png_read calls.
struct ReadCursor {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos;
};
void png_read_cb(png_structp png, png_bytep data, png_size_t len) {
    auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // png_error ends in the throwing callback, so the copy below is not reached when too few bytes
    // remain.
    if (c->pos + len > c->bytes->size()) png_error(png, "truncated");
    std::memcpy(data, c->bytes->data() + c->pos, len);
    c->pos += len;
}
}  // namespace

std::vector<std::uint8_t> encode_png(const std::uint8_t* data, int w, int h, int channels) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_cb, png_warn_cb);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_write_fn(png, &out, png_write_cb, png_flush_cb);
        // Any count other than 4 or 3 is written as grey, so such data must hold one byte per
        // pixel.
        int type = channels == 4 ? PNG_COLOR_TYPE_RGBA : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
        png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 6);
        png_write_info(png, info);
        // Rows are taken as tightly packed, w * channels bytes each. The cast on y makes the whole
        // offset a size_t product, which large images need.
        for (int y = 0; y < h; ++y) png_write_row(png, const_cast<png_bytep>(data + std::size_t(y) * w * channels));
        png_write_end(png, nullptr);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encode_png(const Image& img, bool alpha) {
    if (alpha) {
        auto px = img.to_rgba8();
        return encode_png(px.data(), img.width, img.height, 4);
    }
    auto px = img.to_rgb8();
    return encode_png(px.data(), img.width, img.height, 3);
}

Raster decode_png(const std::vector<std::uint8_t>& bytes) {
    // The size test comes first because the signature check reads 8 bytes. Reading then starts
    // again at position 0, signature included.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) throw std::runtime_error("not a PNG");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_cb, png_warn_cb);
    png_infop info = png_create_info_struct(png);
    Raster r;
    try {
        ReadCursor cur{&bytes, 0};
        png_set_read_fn(png, &cur, png_read_cb);
        png_read_info(png, info);
        // Expands palettes to RGB, small grey depths to 8 bits and transparency entries to alpha.
        // With 16-bit samples cut down next, every channel is one byte.
        png_set_expand(png);
        png_set_strip_16(png);
        // Must follow the transforms and precede the queries below, which size the buffer: a
        // palette image then reports 3 or 4 channels instead of 1.
        png_read_update_info(png, info);
        r.width = int(png_get_image_width(png, info));
        r.height = int(png_get_image_height(png, info));
        r.channels = png_get_channels(png, info);
        r.data.resize(std::size_t(r.width) * r.height * r.channels);
        for (int y = 0; y < r.height; ++y) png_read_row(png, &r.data[std::size_t(y) * r.width * r.channels], nullptr);
        png_read_end(png, nullptr);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return r;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    namespace fs = std::filesystem;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    fs::path tmp = p;
    tmp += ".tmp";
    {
        // The enclosing block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) throw std::runtime_error("write failed: " + tmp.string());
    }
    // The temporary file lies beside the target, so the rename stays within one directory. An
    // error before this point leaves an existing target untouched.
    fs::rename(tmp, p);
}

void write_file(const std::string& path, const std::string& text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace artgen
