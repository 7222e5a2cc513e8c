/*
 * Paints one 512 x 512 texture for each entry of kSpecs. A pixel takes one of three routes: a soft
 * shadow whose shape is in the alpha channel, a mountain gradient from rock to snow, or four
 * stacked material strips that match the v ranges of band(). In the last two, pattern_value()
 * gives a brightness that picks a point between a material's two colours. Noise is seeded from the
 * file name, so a texture does not depend on its place in the table, but renaming the file changes
 * it.
 */
#include <cmath>

#include "landmarks.hpp"
#include "noise.hpp"
#include "parallel.hpp"
#include "rng.hpp"

namespace artgen {

namespace {

enum class Pattern { Bricks, Tiles, Metal, Rock, Ice, Foliage, Crystal, Snow };

// A pattern value of 0 shows shade and a value of 1 shows base.
struct Material {
    std::uint32_t base, shade;
    Pattern pattern;
};

// shadow is tested before mountain, and a shadow entry never reads its bands.
struct TextureSpec {
    const char* file;
    Material bands[4];  // bottom band first (v = 0 .. 0.25)
    bool mountain;      // one continuous rock-to-snow gradient instead of bands
    bool shadow;        // a soft ground shadow with alpha
};

const TextureSpec kSpecs[] = {
    {"frostguard.jpg",
     {{0xcfe6f2, 0x7fa6c4, Pattern::Ice},
      {0x9fd4f0, 0x3f7fae, Pattern::Tiles},
      {0xe8fbff, 0x8fd8ff, Pattern::Crystal},
      {0x8796a6, 0x4b5868, Pattern::Rock}},
     false,
     false},
    {"immortal-bastion.jpg",
     {{0x4a3432, 0x1f1414, Pattern::Bricks},
      {0x8a1f1a, 0x3a0a08, Pattern::Metal},
      {0x2a2426, 0x0e0a0b, Pattern::Metal},
      {0x5a4440, 0x2a1e1c, Pattern::Rock}},
     false,
     false},
    {"demacia-city-landmark.jpg",
     {{0xf2eee2, 0xb8b2a0, Pattern::Bricks},
      {0x2f5fa8, 0x16305e, Pattern::Tiles},
      {0xf0cf7a, 0x9a7430, Pattern::Metal},
      {0xa8a290, 0x6a6456, Pattern::Rock}},
     false,
     false},
    {"placidium.png",
     {{0xe8dcc8, 0xa89478, Pattern::Bricks},
      {0xb03a48, 0x5a1420, Pattern::Tiles},
      {0xe8c060, 0x8a6420, Pattern::Metal},
      {0x8aa070, 0x4a5a3a, Pattern::Rock}},
     false,
     false},
    {"sun-disc.jpg",
     {{0xe8c890, 0xa88450, Pattern::Bricks},
      {0x3fa8d8, 0x1a5a8a, Pattern::Crystal},
      {0xffd45a, 0xb0801a, Pattern::Metal},
      {0xc8a070, 0x8a6a40, Pattern::Rock}},
     false,
     false},
    {"mount-targon.png",
     {{0x6c6780, 0x3a3648, Pattern::Rock},
      {0x8f879c, 0x4c4658, Pattern::Rock},
      {0xbdb6cc, 0x7a7290, Pattern::Rock},
      {0xf4f6fb, 0xb8c0d8, Pattern::Snow}},
     true,
     false},
    {"ixaocan_shadow.png",
     {{0, 0, Pattern::Rock}, {0, 0, Pattern::Rock}, {0, 0, Pattern::Rock}, {0, 0, Pattern::Rock}},
     false,
     true},
    {"ixaocan.png",
     {{0x9aa07a, 0x5a6040, Pattern::Bricks},
      {0x3f8c46, 0x1f4a24, Pattern::Foliage},
      {0x5fe0c0, 0x1f8a7a, Pattern::Crystal},
      {0x6a7a4a, 0x3a4424, Pattern::Rock}},
     false,
     false},
    {"the-void.jpg",
     {{0x4a1f6a, 0x1a0828, Pattern::Crystal},
      {0x7a2fa8, 0x2a0a40, Pattern::Crystal},
      {0xe07aff, 0x8a2fc0, Pattern::Crystal},
      {0x2a1a34, 0x100818, Pattern::Rock}},
     false,
     false},
};

float pattern_value(Pattern p, float x, float y, const Noise& n) {
    switch (p) {
        case Pattern::Bricks: {
            float row = std::floor(y / 16.f);
            // Odd rows shift by half a brick. With bricks of 32 x 16 pixels, the limits 0.06 and
            // 0.12 below both give joints just under 2 pixels thick.
            float bx = x / 32.f + (int(row) % 2) * 0.5f;
            float fx = bx - std::floor(bx), fy = y / 16.f - row;
            float mortar = (fx < 0.06f || fy < 0.12f) ? 0.0f : 1.0f;
            // Joints drop to a flat 0.2, so the noise shows on the brick faces alone.
            return 0.2f + 0.6f * mortar * (0.75f + 0.25f * n.fbm(x / 10.f, y / 10.f, 3));
        }
        case Pattern::Tiles: {
            float row = std::floor(y / 10.f);
            float fx = x / 14.f + (int(row) % 2) * 0.5f;
            float f = fx - std::floor(fx);
            float fy = y / 10.f - row;
            // The sine is 0 at both sides of a tile and 1 in its middle, and the root widens the
            // bright part. fy brightens each tile towards its lower edge in the image.
            return 0.3f + 0.7f * std::sqrt(std::fabs(std::sin(f * 3.14159f))) * (0.5f + 0.5f * fy);
        }
        case Pattern::Metal:
            // Stripes repeat about every 57 pixels down the image and are bent by slow noise. The
            // second noise is stretched eightfold along y, which gives fine vertical streaks.
            return 0.5f + 0.35f * std::sin(y / 9.f + n.fbm(x / 60.f, y / 60.f, 2) * 3.f) + 0.1f * n.fbm(x / 5.f, y / 40.f, 2);
        case Pattern::Rock: return 0.5f + 0.5f * n.fbm(x / 30.f, y / 30.f, 5);
        // Brightest where the noise crosses zero, which draws pale veins.
        case Pattern::Ice: return 0.6f + 0.4f * (1 - std::fabs(n.gradient(x / 40.f, y / 40.f)));
        case Pattern::Foliage: {
            float c = n.cellular(x / 9.f, y / 9.f);
            return 0.3f + 0.7f * (1 - c);
        }
        case Pattern::Crystal: {
            float r = n.ridged(x / 45.f, y / 45.f, 3);
            return 0.25f + 0.75f * r;
        }
        case Pattern::Snow: return 0.8f + 0.2f * n.fbm(x / 20.f, y / 20.f, 3);
    }
    // Reached only if p holds none of the listed values, since every case returns.
    return 0.5f;
}

}  // namespace

std::vector<LandmarkTexture> landmark_textures(std::uint64_t seed) {
    std::vector<LandmarkTexture> out;
    const int S = 512;
    for (const auto& spec : kSpecs) {
        Noise n(mix_seed(seed, name_salt(spec.file)));
        Image img(S, S);
        parallel_rows(S, [&](int row) {
            // Row 0 is the top of the image with v close to 1, so band 0 fills rows 384 to 511.
            float v = 1.0f - (row + 0.5f) / S;  // texture v grows upwards
            for (int col = 0; col < S; ++col) {
                float x = float(col), y = float(row);
                if (spec.shadow) {
                    // Measured in half-widths from the centre: d is 0 in the middle, 1 halfway
                    // along an edge and about 1.41 in a corner.
                    float dx = (col - S / 2.f) / (S / 2.f), dy = (row - S / 2.f) / (S / 2.f);
                    float d = std::sqrt(dx * dx + dy * dy);
                    // Alpha is 0.65 in the core and fades out at a distance of about 0.95; the
                    // noise makes the outline uneven.
                    float a = 0.65f * (1.0f - smoothstep(0.25f, 0.95f, d + 0.08f * n.fbm(x / 40.f, y / 40.f, 3)));
                    img.set(col, row, {0.03f, 0.07f, 0.04f, a});
                    continue;
                }
                Color c;
                if (spec.mountain) {
                    // Rock at the foot, lighter stone higher up and snow on top.
                    float t = v + 0.08f * n.fbm(x / 50.f, y / 50.f, 3);
                    // Noise can push t below 0 or past 1, so the index is limited at both ends.
                    // Using t instead of v also makes the borders between materials ragged.
                    int b = std::min(3, std::max(0, int(t * 4)));
                    const Material& m = spec.bands[b];
                    float pv = pattern_value(m.pattern, x, y, n);
                    c = mix(hex_color(m.shade), hex_color(m.base), pv);
                    float snow = smoothstep(0.6f, 0.8f, t);
                    // Snow goes on by height, whichever band was chosen: none up to t = 0.6, half
                    // at 0.7 and full from 0.8.
                    c = mix(c, hex_color(0xf4f6fb), snow);
                } else {
                    int b = std::min(3, int(v * 4));
                    const Material& m = spec.bands[b];
                    float pv = pattern_value(m.pattern, x, y, n);
                    // The clamp keeps the colour between shade and base even if the noise takes
                    // the pattern value outside 0 to 1.
                    c = mix(hex_color(m.shade), hex_color(m.base), clamp01(pv));
                    // Grime towards the bottom of every band.
                    float in_band = v * 4 - b;
                    // At v = 0.3 the band is 1 and in_band is 0.2, so the factor is 0.84. Models
                    // mapped through band() see just 0.08 to 0.92 of a strip.
                    c = scale(c, 0.8f + 0.2f * in_band);
                }
                img.set(col, row, {c.r, c.g, c.b, 1});
            }
        });
        out.push_back({spec.file, std::move(img)});
    }
    return out;
}

}  // namespace artgen
