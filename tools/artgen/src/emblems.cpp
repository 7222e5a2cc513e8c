/*
 * Draws a ranked-tier emblem as one SVG string. The tier number indexes the name and colour table
 * and the metal table, and it also drives sizes, counts and the thresholds at which parts appear.
 * Shapes are appended from back to front: halo, rays, wings, crown, shield, centre stone, laurel.
 * Moving a block therefore changes what covers what.
 */
#include "emblems.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "image.hpp"
#include "svg.hpp"

namespace artgen {

// The position is the tier number. kLooks uses the same order, and the comparisons in
// rank_emblem_svg depend on it, so inserting a tier means revising all of them.
const std::array<Tier, 10> kTiers = {{
    {"iron", "#9a9aa3"},
    {"bronze", "#b0805a"},
    {"silver", "#c4d0d8"},
    {"gold", "#c8aa6e"},
    {"platinum", "#4fd1c5"},
    {"emerald", "#34d399"},
    {"diamond", "#60a5fa"},
    {"master", "#a78bfa"},
    {"grandmaster", "#ef4444"},
    {"challenger", "#f0e6d2"},
}};

namespace {

const double kPi = 3.14159265358979;

// Skips the first character, which must be the '#', and reads the rest as hexadecimal. v stays 0
// when no digit follows.
Color parse(const char* hex) {
    unsigned v = 0;
    std::sscanf(hex + 1, "%x", &v);
    return hex_color(v);
}

// Colours packed as hexadecimal numbers, unlike the text in kTiers. metal_dark is also the outer
// stop of the gem gradient, which ties the stone to its setting.
struct Look {
    std::uint32_t metal_light, metal_mid, metal_dark, gem, gem_light;
};
// Metals per tier: dull iron up to a gold-and-sky challenger.
const Look kLooks[10] = {
    {0x9ea0a8, 0x5c5e66, 0x26272c, 0x6b6e78, 0xa8abb5}, {0xe6b48a, 0x9a6440, 0x3e2414, 0xc07a4a, 0xf0c29a},
    {0xf4f8fb, 0xaab8c4, 0x4e5a66, 0x9fc6e0, 0xe8f6ff}, {0xfff0b8, 0xd6aa4e, 0x6e4a14, 0xf0c050, 0xfff2c0},
    {0xd8fff8, 0x5cc8bc, 0x145a58, 0x3fe0d0, 0xd8fffa}, {0xd8ffe8, 0x4fbf8a, 0x0e4a34, 0x1fd890, 0xc8ffe6},
    {0xe6f1ff, 0x7aa8f0, 0x1d3f8a, 0x5aa0ff, 0xe0efff}, {0xf0e6ff, 0xa482f0, 0x3e1f8a, 0xc07aff, 0xf2e0ff},
    {0xffd8d0, 0xe0483c, 0x5a0c10, 0xff5a3a, 0xffe0c8}, {0xfff6d8, 0xf0c860, 0x7a5214, 0x6ad0ff, 0xe8fbff},
};

std::string hexs(std::uint32_t v) { return rgb_hex(hex_color(v)); }
// Ends in a space so that points can be joined directly in path data.
std::string p2(double x, double y) { return fmt(x) + "," + fmt(y) + " "; }

}  // namespace

// tier must be 0..9, since it indexes both tables directly.
std::string rank_emblem_svg(int tier, int size) {
    const Look& L = kLooks[tier];
    Color glow = parse(kTiers[std::size_t(tier)].colour);
    std::string s = svg_open(size, size, 200, 200);
    s += "<defs>";
    s += "<linearGradient id=\"metal\" x1=\"0\" y1=\"0\" x2=\"0.25\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
         hexs(L.metal_light) + "\"/><stop offset=\"0.45\" stop-color=\"" + hexs(L.metal_mid) +
         "\"/><stop offset=\"1\" stop-color=\"" + hexs(L.metal_dark) + "\"/></linearGradient>";
    s += "<linearGradient id=\"metal2\" x1=\"0\" y1=\"1\" x2=\"0.2\" y2=\"0\"><stop offset=\"0\" stop-color=\"" +
         hexs(L.metal_dark) + "\"/><stop offset=\"1\" stop-color=\"" + hexs(L.metal_light) + "\"/></linearGradient>";
    s += "<radialGradient id=\"gem\" cx=\"0.4\" cy=\"0.3\" r=\"0.8\"><stop offset=\"0\" stop-color=\"" + hexs(L.gem_light) +
         "\"/><stop offset=\"0.5\" stop-color=\"" + hexs(L.gem) + "\"/><stop offset=\"1\" stop-color=\"" + hexs(L.metal_dark) +
         "\"/></radialGradient>";
    // The centre opacity grows with the tier, from 0.30 at tier 3, the first to show the halo, to
    // 0.60 at tier 9.
    s += "<radialGradient id=\"halo\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"" + rgb_hex(glow) +
         "\" stop-opacity=\"" + fmt(0.15 + tier * 0.05) + "\"/><stop offset=\"1\" stop-color=\"" + rgb_hex(glow) +
         "\" stop-opacity=\"0\"/></radialGradient>";
    s += "<filter id=\"sh\" x=\"-20%\" y=\"-20%\" width=\"140%\" height=\"140%\"><feGaussianBlur in=\"SourceAlpha\" "
         "stdDeviation=\"3\"/>"
         "<feOffset dy=\"3\" result=\"b\"/><feFlood flood-color=\"#000\" flood-opacity=\"0.7\"/><feComposite in2=\"b\" "
         "operator=\"in\"/>"
         "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>";
    s += "</defs>";
    const std::string ink = "stroke=\"#0c0a08\" stroke-width=\"2.5\" stroke-linejoin=\"round\"";

    // Aura for the upper tiers.
    if (tier >= 3) s += "<circle cx=\"100\" cy=\"100\" r=\"98\" fill=\"url(#halo)\"/>";
    // One filter on the whole group gives the emblem a single shared shadow; the halo stays
    // outside it and casts none.
    s += "<g filter=\"url(#sh)\">";
    // Rays behind the crest from Master upwards.
    if (tier >= 7) {
        // Gives 8, 12 or 16 rays. An even count keeps long and short rays alternating all the way
        // round.
        int rays = 8 + (tier - 7) * 4;
        std::string d;
        for (int i = 0; i < rays; ++i) {
            // The first ray points straight up. w is half the ray's width at its base: 8 rays are
            // 45 degrees apart and w is about 7.9 degrees.
            double a = -kPi / 2 + 2 * kPi * i / rays, w = kPi / rays * 0.35;
            double r = (i % 2 == 0) ? 96 : 80;
            d += "M" + p2(100 + 30 * std::cos(a - w), 100 + 30 * std::sin(a - w)) + "L" +
                 p2(100 + r * std::cos(a), 100 + r * std::sin(a)) + "L" +
                 p2(100 + 30 * std::cos(a + w), 100 + 30 * std::sin(a + w)) + "Z ";
        }
        s += "<path d=\"" + d + "\" fill=\"url(#metal2)\" opacity=\"0.9\" " + ink + "/>";
    }
    // Wings: more and longer feathers with every tier from Bronze.
    int feathers = tier == 0 ? 0 : std::min(7, tier);
    for (int side = -1; side <= 1; side += 2) {
        // Counts down so that feather 0, the steepest and longest, is painted last and lies on
        // top.
        for (int f = feathers - 1; f >= 0; --f) {
            // Spreads the feathers from -60 degrees downwards within a 95-degree span. Three
            // feathers lie at -60, -28.3 and 3.3 degrees; negative angles point up.
            double ang = (-60 + f * (95.0 / std::max(1, feathers))) * kPi / 180;
            double len = 46 + tier * 4.5 - f * 3;
            double bx = 100 + side * 26, by = 104;
            double tx = bx + side * len * std::cos(ang), ty = by + len * std::sin(ang);
            // A vector 7 units long at right angles to the feather. Its x part is multiplied by
            // side below, as the tip's is, so that both wings mirror each other.
            double nx = -std::sin(ang) * 7, ny = std::cos(ang) * 7;
            // The two control points lie on opposite sides of the feather's axis. The lower one is
            // pushed out 1.3 times as far, which makes that edge fuller.
            std::string d = "M" + p2(bx, by - 6) + "Q" + p2((bx + tx) / 2 - side * nx, (by + ty) / 2 - ny) + p2(tx, ty) + "Q" +
                            p2((bx + tx) / 2 + side * nx * 1.3, (by + ty) / 2 + ny * 1.3) + p2(bx, by + 8) + "Z";
            s += "<path d=\"" + d + "\" fill=\"url(#" + (f % 2 ? "metal2" : "metal") + ")\" " + ink + "/>";
        }
    }
    // Crown points from Gold up.
    if (tier >= 3) {
        // An odd number gives one middle point, which points / 2 picks out to be 10 units taller.
        int points = tier >= 7 ? 5 : 3;
        double h = 26 + tier * 3;
        std::string d = "M" + p2(62, 66);
        for (int i = 0; i < points; ++i) {
            // The crown spans x = 62 to 138, centred on 100. At tier 3 the middle tip is at (100,
            // 21) and the outer two are at y = 31.
            double x0 = 62 + 76.0 * i / points, x1 = 62 + 76.0 * (i + 0.5) / points, x2 = 62 + 76.0 * (i + 1) / points;
            double peak = (i == points / 2) ? h + 10 : h;
            d += "L" + p2(x0, 66) + "L" + p2(x1, 66 - peak) + "L" + p2(x2, 66);
        }
        d += "Z";
        s += "<path d=\"" + d + "\" fill=\"url(#metal)\" " + ink + "/>";
        for (int i = 0; i < points; ++i) {
            // Repeats the tip formula of the loop above; both must change together or the jewels
            // leave the tips.
            double x1 = 62 + 76.0 * (i + 0.5) / points;
            double peak = (i == points / 2) ? h + 10 : h;
            s += "<circle cx=\"" + fmt(x1) + "\" cy=\"" + fmt(66 - peak) + "\" r=\"" + fmt(2.5 + tier * 0.3) +
                 "\" fill=\"url(#gem)\" " + ink + "/>";
        }
    }
    // The shield: plain and narrow for Iron, broader and layered above.
    double w = 34 + tier * 1.6;
    // w is half the shield's width, from 34 at tier 0 to 48.4 at tier 9. The sides run straight
    // down to y = 110, then curve to the tip at y = 176.
    std::string shield = "M" + p2(100 - w, 58) + "L" + p2(100 + w, 58) + "L" + p2(100 + w, 110) + "Q" + p2(100 + w, 148) +
                         p2(100, 176) + "Q" + p2(100 - w, 148) + p2(100 - w, 110) + "Z";
    s += "<path d=\"" + shield + "\" fill=\"url(#metal)\" " + ink + "/>";
    // The inner plate is narrowed by 8 on each side, matching its top edge, which is 8 lower.
    double iw = w - 8;
    std::string inner = "M" + p2(100 - iw, 66) + "L" + p2(100 + iw, 66) + "L" + p2(100 + iw, 110) + "Q" + p2(100 + iw, 142) +
                        p2(100, 164) + "Q" + p2(100 - iw, 142) + p2(100 - iw, 110) + "Z";
    s += "<path d=\"" + inner + "\" fill=\"url(#metal2)\" stroke=\"" + hexs(L.metal_light) +
         "\" stroke-opacity=\"0.6\" stroke-width=\"1.5\"/>";
    if (tier == 0) {
        // Iron is battered: rivets and a scratch.
        for (int i = 0; i < 4; ++i)
            s += "<circle cx=\"" + fmt(100 - iw + 8 + i * (2 * iw - 16) / 3) + "\" cy=\"74\" r=\"2.5\" fill=\"" +
                 hexs(L.metal_light) + "\"/>";
        s += "<path d=\"M82,96 L118,128\" stroke=\"#1a1b1f\" stroke-width=\"3\"/>";
    }
    // Centre stone: a chevron for the low tiers, a cut gem from Silver, growing.
    if (tier < 2) {
        s += "<path d=\"M80,98 L100,116 L120,98 L120,110 L100,128 L80,110 Z\" fill=\"url(#metal)\" " + ink + "/>";
    } else {
        // Half the stone's height above its centre at y = 112: 16.4 at tier 2, 31.8 at tier 9. The
        // lower half is 1.15 times as long, giving a pointed cut.
        double g = 12 + tier * 2.2;
        s += "<path d=\"M100," + fmt(112 - g) + " L" + fmt(100 + g * 0.75) + ",112 L100," + fmt(112 + g * 1.15) + " L" +
             fmt(100 - g * 0.75) + ",112 Z\" fill=\"url(#gem)\" " + ink + "/>";
        // The facet line reuses the stone's top and bottom points, so it has to follow any change
        // to them.
        s += "<path d=\"M100," + fmt(112 - g) + " L" + fmt(100 + g * 0.3) + ",112 L100," + fmt(112 + g * 1.15) +
             "\" fill=\"none\" stroke=\"" + hexs(L.gem_light) + "\" stroke-opacity=\"0.7\" stroke-width=\"1.5\"/>";
    }
    // Laurel ticks along the base from Diamond up.
    if (tier >= 6) {
        for (int side = -1; side <= 1; side += 2)
            for (int i = 0; i < 3 + (tier - 6); ++i) {
                // Each side has 3 ticks at tier 6 and one more per tier, 16 degrees apart,
                // starting near the bottom and climbing outwards. The factor 0.9 flattens their
                // circle, and each ellipse is turned by the same 16-degree step to follow the
                // curve.
                double a = (100 + i * 16) * kPi / 180;
                double cx = 100 + side * 58 * std::cos(a), cy = 120 + 58 * std::sin(a) * 0.9;
                s += "<ellipse cx=\"" + fmt(cx) + "\" cy=\"" + fmt(cy) + "\" rx=\"9\" ry=\"4\" transform=\"rotate(" +
                     fmt(side * (30 + i * 16)) + " " + fmt(cx) + " " + fmt(cy) + ")\" fill=\"url(#metal)\" " + ink + "/>";
            }
    }
    s += "</g></svg>";
    return s;
}

}  // namespace artgen
