/*
 * Converts float RGBA images to BC1 or BC3 files with a full mipmap chain, and reads such files
 * back into RGBA8 levels. Encoding flips the image into a bottom-up Plane, writes the header, then
 * alternately halves the plane and compresses it block by block, with block rows handed out
 * through parallel_rows. Decoding checks the header, walks the levels in the same order and flips
 * the rows back. Both directions share the palette, level-count and level-size helpers, so a
 * layout change there affects writer and reader together.
 */
#include "block_texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "parallel.hpp"

namespace artgen {
namespace {

// Four tag bytes plus three 32-bit values. The encoder builds the header by appending, so adding a
// field means changing this constant too.
constexpr int kHeader = 16;

// Clamping after rounding keeps the result inside its bit field, so a channel cannot spill into
// its neighbour in pack565.
int round_clamp(float v, int hi) { return std::clamp(int(std::lround(v)), 0, hi); }

// Red takes the top 5 bits, green the middle 6, blue the low 5. For (255, 128, 0), green is 128 *
// 63 / 255 = 31.6, rounded to 32, and the result is 0xFC00.
std::uint16_t pack565(const float c[3]) {
    return std::uint16_t((round_clamp(c[0] * 31.f / 255.f, 31) << 11) | (round_clamp(c[1] * 63.f / 255.f, 63) << 5) |
                         round_clamp(c[2] * 31.f / 255.f, 31));
}

// What the sampler makes of an RGB565 colour (bit replication).
void unpack565(std::uint16_t v, float out[3]) {
    int r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
    // Repeating the top bits at the bottom maps the full range: 31 becomes 248 | 7 = 255 and 0
    // stays 0. A green of 32 becomes 128 | 2 = 130.
    out[0] = float((r << 3) | (r >> 2));
    out[1] = float((g << 2) | (g >> 4));
    out[2] = float((b << 3) | (b >> 2));
}

// The order of the two packed values selects the mode, so swapping them changes more than the
// index meaning. With c0 white and c1 black, entries 2 and 3 are 170 and 85; with c0 <= c1, entry
// 2 is the midpoint and entry 3 is black.
void palette(std::uint16_t c0, std::uint16_t c1, float p[4][3]) {
    unpack565(c0, p[0]);
    unpack565(c1, p[1]);
    for (int k = 0; k < 3; ++k) {
        if (c0 > c1) {
            p[2][k] = (2 * p[0][k] + p[1][k]) / 3;
            p[3][k] = (p[0][k] + 2 * p[1][k]) / 3;
        } else {
            p[2][k] = (p[0][k] + p[1][k]) / 2;
            p[3][k] = 0;
        }
    }
}

float dist2(const float a[3], const float b[3]) {
    float d = 0;
    for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

// Nearest palette entry for every pixel; returns the summed squared error.
float assign(const float rgb[16][3], std::uint16_t c0, std::uint16_t c1, int idx[16]) {
    float p[4][3];
    palette(c0, c1, p);
    // In three-colour mode the black entry is left out of the search, so idx stays within 0..2
    // there.
    const int entries = c0 > c1 ? 4 : 3;
    float err = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        float bd = dist2(rgb[i], p[0]);
        for (int e = 1; e < entries; ++e) {
            float d = dist2(rgb[i], p[e]);
            // A tie keeps the lower index. With equal end colours all three entries coincide, so
            // each pixel gets index 0.
            if (d < bd) bd = d, best = e;
        }
        idx[i] = best;
        err += bd;
    }
    return err;
}

// End colours that minimise the squared error for fixed indices (four-colour weights).
bool least_squares(const float rgb[16][3], const int idx[16], float e0[3], float e1[3]) {
    // Weight of end colour 0 for each palette index, in the order palette() fills its four-colour
    // entries. A pixel is modelled as a * e0 + (1 - a) * e1, and the sums below are the 2 x 2
    // normal equations shared by all three channels.
    static constexpr float kW[4] = {1.f, 0.f, 2.f / 3.f, 1.f / 3.f};
    float aa = 0, bb = 0, ab = 0, ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        float a = kW[idx[i]], b = 1 - a;
        aa += a * a, bb += b * b, ab += a * b;
        for (int k = 0; k < 3; ++k) ax[k] += a * rgb[i][k], bx[k] += b * rgb[i][k];
    }
    float det = aa * bb - ab * ab;
    // One index used by all pixels leaves the system unsolvable: sixteen times index 0 gives aa =
    // 16, bb = 0, ab = 0. The end colours are then left untouched. Eight pixels each at index 0
    // and 1 give det = 64, and each end becomes the mean of its eight.
    if (std::fabs(det) < 1e-6f) return false;
    for (int k = 0; k < 3; ++k) {
        // The unconstrained solution can lie outside the colour range, so it is clamped before
        // being packed again.
        e0[k] = std::clamp((ax[k] * bb - bx[k] * ab) / det, 0.f, 255.f);
        e1[k] = std::clamp((bx[k] * aa - ax[k] * ab) / det, 0.f, 255.f);
    }
    return true;
}

// Pixel 0 has its index in bits 32..33 and pixel 15 in bits 62..63. Each index is widened before
// the shift, and must be 0..3 or it would overwrite the next one.
std::uint64_t pack_block(std::uint16_t c0, std::uint16_t c1, const int idx[16]) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) bits |= std::uint64_t(idx[i]) << (32 + 2 * i);
    return bits | (std::uint64_t(c1) << 16) | c0;
}

// Counts the full-size level too: 5 x 3, 2 x 1, 1 x 1 gives 3. The decoder rejects a file whose
// stored count differs from this.
int level_count(int w, int h) {
    int n = 1;
    while (w > 1 || h > 1) w = std::max(1, w / 2), h = std::max(1, h / 2), ++n;
    return n;
}

// Partial blocks count as whole ones: a 5 x 3 level in BC1 takes 2 * 1 * 8 = 16 bytes, and a 1 x 1
// level still takes one block.
std::size_t level_bytes(int w, int h, int block) {
    return std::size_t((w + 3) / 4) * std::size_t((h + 3) / 4) * std::size_t(block);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Needs at + 3 to be inside the vector; decode_block_file checks for a complete header first.
std::uint32_t get32(const std::vector<std::uint8_t>& in, std::size_t at) {
    return std::uint32_t(in[at]) | std::uint32_t(in[at + 1]) << 8 | std::uint32_t(in[at + 2]) << 16 |
           std::uint32_t(in[at + 3]) << 24;
}

// RGBA 0..255 as floats, rows bottom-up.
struct Plane {
    int width, height;
    std::vector<float> rgba;
    // Points at four consecutive floats inside rgba, so resizing the vector invalidates it.
    const float* at(int x, int y) const { return &rgba[(std::size_t(y) * width + x) * 4]; }
};

// The next mipmap level: the mean of each 2 x 2 square (a 1-pixel side stays as it is).
Plane half(const Plane& p) {
    Plane h{std::max(1, p.width / 2), std::max(1, p.height / 2), {}};
    h.rgba.resize(std::size_t(h.width) * h.height * 4);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) {
            // On a 1-pixel side both indices become 0, so the same pixel is counted twice and the
            // mean is unchanged.
            int x0 = std::min(2 * x, p.width - 1), x1 = std::min(2 * x + 1, p.width - 1);
            int y0 = std::min(2 * y, p.height - 1), y1 = std::min(2 * y + 1, p.height - 1);
            for (int k = 0; k < 4; ++k)
                h.rgba[(std::size_t(y) * h.width + x) * 4 + k] =
                    (p.at(x0, y0)[k] + p.at(x1, y0)[k] + p.at(x0, y1)[k] + p.at(x1, y1)[k]) / 4;
        }
    return h;
}

void encode_level(const Plane& p, BlockFormat format, std::vector<std::uint8_t>& out) {
    const int bw = (p.width + 3) / 4, bh = (p.height + 3) / 4;
    const int block_bytes = format == BlockFormat::Bc1 ? 8 : 16;
    const std::size_t start = out.size();
    // The space is made before the parallel part, because growing the vector there would move the
    // memory the rows are writing to. Each row fills its own range of blocks after start.
    out.resize(start + level_bytes(p.width, p.height, block_bytes));
    parallel_rows(bh, [&](int by) {
        float block[16][3], alpha[16];
        for (int bx = 0; bx < bw; ++bx) {
            // Pixels beyond a small level's edge repeat its last row and column.
            for (int i = 0; i < 16; ++i) {
                const float* src = p.at(std::min(bx * 4 + i % 4, p.width - 1), std::min(by * 4 + i / 4, p.height - 1));
                // Copies three floats, the size of one block entry; alpha is kept apart for the
                // BC3 half.
                std::memcpy(block[i], src, sizeof block[i]);
                alpha[i] = src[3];
            }
            // Blocks are stored little endian, as this machine holds them.
            std::uint8_t* dst = &out[start + (std::size_t(by) * bw + bx) * std::size_t(block_bytes)];
            // A BC3 block is the alpha half followed by a BC1-style colour half, so dst moves on 8
            // bytes before the colours are stored.
            if (format == BlockFormat::Bc3) {
                std::uint64_t a = encode_alpha_block(alpha);
                std::memcpy(dst, &a, 8);
                dst += 8;
            }
            std::uint64_t bits = encode_bc1_block(block);
            std::memcpy(dst, &bits, 8);
        }
    });
}

// With a0 > a1 there are six steps between the ends: 255 and 0 give p[2] = 218.6 down to p[7] =
// 36.4. Otherwise there are four steps, plus fixed 0 and 255. The encoder only builds this palette
// for a0 > a1, while the decoder can meet either order.
void alpha_palette(int a0, int a1, float p[8]) {
    p[0] = float(a0), p[1] = float(a1);
    if (a0 > a1) {
        for (int i = 1; i <= 6; ++i) p[i + 1] = float((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i <= 4; ++i) p[i + 1] = float((5 - i) * a0 + i * a1) / 5;
        p[6] = 0, p[7] = 255;
    }
}

}  // namespace

// Starts from the extremes of the colours along their main axis, then alternates between choosing
// indices and refitting the end colours, keeping the best of up to three rounds.
std::uint64_t encode_bc1_block(const float rgb[16][3]) {
    // Principal axis of the colours (power iteration on their covariance).
    float mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) mean[k] += rgb[i][k] / 16;
    float cov[3][3] = {};
    for (int i = 0; i < 16; ++i)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) cov[a][b] += (rgb[i][a] - mean[a]) * (rgb[i][b] - mean[b]);
    // Roughly a unit vector along grey. In a single-coloured block the covariance is zero, the
    // loop stops at once and this axis stays in use; both ends then equal the mean.
    float axis[3] = {0.577f, 0.577f, 0.577f};
    for (int it = 0; it < 8; ++it) {
        float n[3];
        for (int a = 0; a < 3; ++a) n[a] = cov[a][0] * axis[0] + cov[a][1] * axis[1] + cov[a][2] * axis[2];
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (len < 1e-6f) break;
        for (int a = 0; a < 3; ++a) axis[a] = n[a] / len;
    }
    float lo = 0, hi = 0;
    for (int i = 0; i < 16; ++i) {
        float t = (rgb[i][0] - mean[0]) * axis[0] + (rgb[i][1] - mean[1]) * axis[1] + (rgb[i][2] - mean[2]) * axis[2];
        lo = std::min(lo, t), hi = std::max(hi, t);
    }
    float e0[3], e1[3];
    for (int k = 0; k < 3; ++k) {
        e0[k] = std::clamp(mean[k] + axis[k] * hi, 0.f, 255.f);
        e1[k] = std::clamp(mean[k] + axis[k] * lo, 0.f, 255.f);
    }

    std::uint16_t best0 = 0, best1 = 0;
    int best_idx[16] = {};
    float best_err = INFINITY;
    for (int round = 0; round < 3; ++round) {
        std::uint16_t c0 = pack565(e0), c1 = pack565(e1);
        // Keeps colour 0 the larger, as four-colour mode needs. e0 and e1 need no matching swap,
        // because a refit overwrites both from the new indices.
        if (c0 < c1) std::swap(c0, c1);
        int idx[16];
        float err = assign(rgb, c0, c1, idx);
        // Rounding to RGB565 can make a refit worse than the round before, so only a real
        // improvement is kept.
        if (err < best_err) {
            best_err = err, best0 = c0, best1 = c1;
            std::memcpy(best_idx, idx, sizeof idx);
        }
        if (c0 == c1 || !least_squares(rgb, idx, e0, e1)) break;
    }
    // Equal end colours select the three-colour mode, where index 3 is black: use index 0 only.
    if (best0 == best1) std::fill(std::begin(best_idx), std::end(best_idx), 0);
    return pack_block(best0, best1, best_idx);
}

std::uint64_t encode_alpha_block(const float alpha[16]) {
    float lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) lo = std::min(lo, alpha[i]), hi = std::max(hi, alpha[i]);
    // The maximum goes first, which selects the palette with six interpolated steps whenever the
    // two values differ.
    const int a0 = round_clamp(hi, 255), a1 = round_clamp(lo, 255);
    std::uint64_t bits = std::uint64_t(a0) | std::uint64_t(a1) << 8;
    if (a0 == a1) return bits;  // every index 0
    float p[8];
    alpha_palette(a0, a1, p);
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        for (int e = 1; e < 8; ++e)
            if (std::fabs(alpha[i] - p[e]) < std::fabs(alpha[i] - p[best])) best = e;
        // Pixel i has its index at bit 16 + 3 * i, ending at bit 63. In a block spanning 0 to 255,
        // alpha 128 is nearest to 145.7 and gets index 4.
        bits |= std::uint64_t(best) << (16 + 3 * i);
    }
    return bits;
}

std::vector<std::uint8_t> encode_block_file(const Image& img, BlockFormat format) {
    if (img.width <= 0 || img.height <= 0) throw std::runtime_error("empty image");
    Plane p{img.width, img.height, std::vector<float>(std::size_t(img.width) * img.height * 4)};
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            // Reads the source from its last row up, giving the plane its bottom-up order.
            const float* s = img.at(x, img.height - 1 - y);
            for (int k = 0; k < 4; ++k) p.rgba[(std::size_t(y) * img.width + x) * 4 + k] = std::clamp(s[k], 0.f, 1.f) * 255.f;
        }
    const int levels = level_count(img.width, img.height);
    std::vector<std::uint8_t> out = {'K', 'B', 'C', std::uint8_t(format == BlockFormat::Bc1 ? '1' : '3')};
    put32(out, std::uint32_t(img.width));
    put32(out, std::uint32_t(img.height));
    put32(out, std::uint32_t(levels));
    for (int l = 0; l < levels; ++l) {
        // Each level is averaged from the previous uncompressed plane, so block errors do not
        // build up down the chain.
        if (l) p = half(p);
        encode_level(p, format, out);
    }
    return out;
}

// Only the text after the last dot is replaced, and the match is case-sensitive: "a.b.png" becomes
// "a.b.bc3.bin". A name without a dot is kept whole and gets ".bc1.bin".
std::string block_file_name(const std::string& image) {
    const auto dot = image.rfind('.');
    const bool png = dot != std::string::npos && image.compare(dot, std::string::npos, ".png") == 0;
    return image.substr(0, dot) + (png ? ".bc3.bin" : ".bc1.bin");
}

std::vector<BlockLevel> decode_block_file(const std::vector<std::uint8_t>& file) {
    // The size test comes first so that the tag bytes are read only when they exist.
    if (file.size() < kHeader || std::memcmp(file.data(), "KBC", 3) != 0 || (file[3] != '1' && file[3] != '3'))
        throw std::runtime_error("not a block-compressed file");
    const bool bc3 = file[3] == '3';
    const int block_bytes = bc3 ? 16 : 8;
    int w = int(get32(file, 4)), h = int(get32(file, 8)), levels = int(get32(file, 12));
    if (w <= 0 || h <= 0 || levels != level_count(w, h)) throw std::runtime_error("bad block-compressed header");
    std::vector<BlockLevel> out;
    std::size_t at = kHeader;
    for (int l = 0; l < levels; ++l, w = std::max(1, w / 2), h = std::max(1, h / 2)) {
        // Checked before the level's pixels are allocated and before any of its blocks is read.
        if (file.size() < at + level_bytes(w, h, block_bytes)) throw std::runtime_error("truncated block-compressed file");
        BlockLevel level{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
        const int bw = (w + 3) / 4;
        for (int by = 0; by < (h + 3) / 4; ++by)
            for (int bx = 0; bx < bw; ++bx) {
                const std::uint8_t* src = &file[at + (std::size_t(by) * bw + bx) * std::size_t(block_bytes)];
                std::uint64_t abits = 0, bits;
                if (bc3) std::memcpy(&abits, src, 8), src += 8;
                std::memcpy(&bits, src, 8);
                float p[4][3], ap[8];
                palette(std::uint16_t(bits), std::uint16_t(bits >> 16), p);
                if (bc3) {
                    // The colour half of a BC3 block always has four colours.
                    palette(std::max(std::uint16_t(bits), std::uint16_t(bits >> 16)),
                            std::min(std::uint16_t(bits), std::uint16_t(bits >> 16)), p);
                    // The palette was built with the larger colour first. Swapping both pairs
                    // restores the stored meaning: index 0 is the first stored colour and index 2
                    // the mix nearer to it.
                    if (std::uint16_t(bits) < std::uint16_t(bits >> 16)) std::swap(p[0], p[1]), std::swap(p[2], p[3]);
                    alpha_palette(int(abits & 255), int((abits >> 8) & 255), ap);
                }
                for (int i = 0; i < 16; ++i) {
                    int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Skips the padding the encoder added: in a 5-pixel-wide level the second
                    // block supplies only column 4.
                    if (x >= w || y >= h) continue;
                    const float* c = p[(bits >> (32 + 2 * i)) & 3];
                    std::uint8_t* d = &level.rgba[(std::size_t(h - 1 - y) * w + x) * 4];
                    for (int k = 0; k < 3; ++k) d[k] = std::uint8_t(std::lround(c[k]));
                    d[3] = bc3 ? std::uint8_t(std::lround(ap[(abits >> (16 + 3 * i)) & 7])) : 255;
                }
            }
        at += level_bytes(w, h, block_bytes);
        out.push_back(std::move(level));
    }
    // The levels must use up the file exactly, so extra data is an error just as missing data is.
    if (at != file.size()) throw std::runtime_error("trailing bytes in block-compressed file");
    return out;
}

}  // namespace artgen
