/*
 * Turns the painted world image into a wide 16:9 illustration and into dimmed copies of it.
 * login_art samples the source once for each output pixel, adds grid lines, tint, grain and
 * vignette, and lays the compass on top last. login_backdrop then works on that finished picture.
 * Rows run in parallel, and each writes just its own pixels.
 */
#include "login_art.hpp"

#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "parallel.hpp"
#include "rng.hpp"
#include "svg.hpp"
#include "world.hpp"

namespace artgen {

namespace {
std::string compass_svg() {
    std::string s = svg_open(320, 320);
    s += "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f6e3a8\"/>"
         "<stop offset=\"1\" stop-color=\"#8a6a30\"/></linearGradient></defs><g opacity=\"0.85\">";
    s += "<circle cx=\"160\" cy=\"160\" r=\"118\" fill=\"none\" stroke=\"#c8aa6e\" stroke-width=\"3\"/>";
    s += "<circle cx=\"160\" cy=\"160\" r=\"106\" fill=\"none\" stroke=\"#c8aa6e\" stroke-width=\"1.5\" stroke-dasharray=\"4 "
         "6\"/>";
    for (int i = 0; i < 8; ++i) {
        // Even steps give the long points (length 140, half-width 18), odd steps the short ones
        // (80 and 10). Angle 0 points up because SVG y grows downwards, so i = 2 puts its tip at
        // about (300, 160).
        double a = i * 3.14159265 / 4, len = i % 2 ? 80 : 140, w = i % 2 ? 10 : 18;
        double tx = 160 + len * std::sin(a), ty = 160 - len * std::cos(a);
        double lx = 160 + w * std::sin(a - 1.5708), ly = 160 - w * std::cos(a - 1.5708);
        double rx = 160 + w * std::sin(a + 1.5708), ry = 160 - w * std::cos(a + 1.5708);
        // Each point is two triangles that share the edge from centre to tip, one light and one
        // dark, which makes it look folded.
        s += "<path d=\"M" + fmt(lx) + "," + fmt(ly) + " L" + fmt(tx) + "," + fmt(ty) + " L160,160 Z\" fill=\"url(#g)\"/>";
        s += "<path d=\"M" + fmt(rx) + "," + fmt(ry) + " L" + fmt(tx) + "," + fmt(ty) + " L160,160 Z\" fill=\"#5a4420\"/>";
    }
    s += "<circle cx=\"160\" cy=\"160\" r=\"9\" fill=\"#f6e3a8\" stroke=\"#5a4420\" stroke-width=\"2\"/></g></svg>";
    return s;
}
}  // namespace

Image login_art(const Image& look, std::uint64_t seed) {
    // The continents span roughly y = -640 .. 470; frame them in 16:9.
    const float centre_y = -85.f;
    // The full world width is kept and the height follows from the aspect ratio, 0.5625 of the
    // width. Hence one scale serves both axes.
    const float src_w = float(kWorldSize), src_h = src_w * kLoginArtHeight / kLoginArtWidth;
    const float row0 = row_of(centre_y) - src_h / 2;
    const float scale = src_w / kLoginArtWidth;
    Image out(kLoginArtWidth, kLoginArtHeight);
    Noise grain(mix_seed(seed, name_salt("login-grain")));
    parallel_rows(kLoginArtHeight, [&](int y) {
        for (int x = 0; x < kLoginArtWidth; ++x) {
            // Average a 2 x 2 footprint of the source for a clean downscale.
            float sx = (x + 0.5f) * scale, sy = row0 + (y + 0.5f) * scale;
            Color c = look.sample(sx, sy);
            // Graticule every 256 map units, faint gold.
            float mx = sx - kWorldSize / 2.f, my = kWorldSize / 2.f - sy;
            // remainder rounds to the nearest multiple, so this is the distance to the closest
            // line on either side: mx = 250 gives 6, not 250.
            float gx = std::fabs(std::remainder(mx, 256.f)), gy = std::fabs(std::remainder(my, 256.f));
            // Where two lines cross the sum reaches 2; clamp01 below keeps crossings no brighter
            // than the lines.
            float line = (1 - smoothstep(0.0f, 1.4f, gx)) + (1 - smoothstep(0.0f, 1.4f, gy));
            c = mix(c, hex_color(0xc8aa6e), 0.18f * clamp01(line));
            // Slight warmth, grain and a vignette like an old chart.
            float u = (x + 0.5f) / kLoginArtWidth - 0.5f, v = (y + 0.5f) / kLoginArtHeight - 0.5f;
            // The centre keeps full brightness. In a corner the root is about 0.84, past the 0.75
            // edge, so brightness falls to 0.45.
            float vig = 1.0f - 0.55f * smoothstep(0.25f, 0.75f, std::sqrt(u * u * 1.2f + v * v * 1.6f));
            float g = 1.0f + 0.035f * grain.gradient(x / 1.7f, y / 1.7f);
            c = {c.r * 1.03f * vig * g, c.g * vig * g, c.b * 0.96f * vig * g, 1};
            out.set(x, y, c);
        }
    });
    // Blended after the loop so that grain and vignette do not touch the rose. It ends 60 pixels
    // from the right edge and 50 from the bottom.
    Image rose = rasterize_svg(compass_svg(), 320, 320);
    out.blend_over(rose, kLoginArtWidth - 380, kLoginArtHeight - 370, 0.9f);
    return out;
}

Image login_backdrop(const Image& art, int width) {
    const int height = width * kLoginArtHeight / kLoginArtWidth;
    Image out = width == art.width ? art : art.resized(width, height);
    // brightness(0.35) then saturate(1.5), as the filter functions of CSS define them.
    constexpr float b = 0.35f, s = 1.5f;
    // Each row sums to 1, so greys keep their value. Some weights are negative (red takes -0.3576
    // of green), hence the clamp below.
    const float m[3][3] = {{0.2126f + 0.7874f * s, 0.7152f - 0.7152f * s, 0.0722f - 0.0722f * s},
                           {0.2126f - 0.2126f * s, 0.7152f + 0.2848f * s, 0.0722f - 0.0722f * s},
                           {0.2126f - 0.2126f * s, 0.7152f - 0.7152f * s, 0.0722f + 0.9278f * s}};
    for (std::size_t i = 0; i < out.px.size(); i += 4) {
        // All three channels are read before any is written, since each result mixes all of them.
        // Alpha is left as it is.
        const float r = out.px[i] * b, g = out.px[i + 1] * b, bl = out.px[i + 2] * b;
        for (int c = 0; c < 3; ++c) out.px[i + std::size_t(c)] = std::clamp(m[c][0] * r + m[c][1] * g + m[c][2] * bl, 0.f, 1.f);
    }
    return out;
}

}  // namespace artgen
