/*
 * Builds a 1280 x 720 SVG picture as one string, painted back to front: sky and sun, two ridges
 * with haze between them, a skyline chosen by slug, ground, mist, then a banner and a dark
 * vignette. The helpers return SVG fragments that faction_art_svg appends, so the order of the
 * appends is the order of the layers. Colours come from a table keyed by slug. Noise shapes the
 * ridges and the light bands, while a separate random generator places the sun and the scattered
 * props.
 */
#include "faction_art.hpp"

#include <cmath>
#include <map>
#include <stdexcept>

#include "crests.hpp"
#include "noise.hpp"
#include "rng.hpp"
#include "svg.hpp"

namespace artgen {

namespace {

// Colours are pasted unescaped into SVG attributes, so each must be a valid SVG colour without
// quotes. ridge_height scales both mountain layers on top of a fixed minimum, so 0 still leaves
// low hills.
struct Scene {
    const char* sky_top;
    const char* sky_horizon;
    const char* sun;
    const char* ridge_far;
    const char* ridge_near;
    const char* ground;
    const char* banner;
    const char* banner_dark;
    float ridge_height;  // 0..1, how mountainous the skyline is
};

// The key decides which slugs faction_art_svg accepts. Values are filled by position, so a new
// field in Scene has to be added at the same place in each row.
const std::map<std::string, Scene> kScenes = {
    {"freljord", {"#0b1f3a", "#9cc7e0", "#e8f6ff", "#6f92b3", "#35516f", "#dfeaf2", "#2f6fa8", "#143656", 1.0f}},
    {"demacia", {"#2d5f9a", "#f3dca0", "#fff4cf", "#8fa6b8", "#5d7a58", "#6f9650", "#e9e2cf", "#1f3f7a", 0.45f}},
    {"noxus", {"#1a0606", "#c2452f", "#ffb070", "#5a2020", "#2a0c0c", "#1c0808", "#9e1b1b", "#2a0505", 0.7f}},
    {"shurima", {"#3a2a6a", "#ffc070", "#fff0b0", "#c98a50", "#a8683a", "#e0b070", "#1f4fa0", "#0b2550", 0.25f}},
    {"ionia", {"#3b2a66", "#f5b3c8", "#fff0f5", "#a08ab8", "#5f6a8f", "#4f7f5a", "#c23a6a", "#4a0f2a", 0.6f}},
    {"shadow-isles", {"#02100f", "#2f6f66", "#bfffee", "#1f3f3c", "#0d2220", "#081615", "#1f6f66", "#03201c", 0.5f}},
    {"bilgewater", {"#1b2a55", "#f2935a", "#ffe0a0", "#6f5a78", "#3a3048", "#1f3f58", "#1f6a80", "#06262f", 0.35f}},
    {"piltover", {"#2a4a7a", "#f0c88a", "#fff0c8", "#9aa0b0", "#6a6a78", "#5a5048", "#c8962c", "#3a2608", 0.2f}},
};

// The trailing space lets several points follow one path letter, as in "C" plus three p2 calls for
// a cubic curve.
std::string p2(double x, double y) { return fmt(x) + "," + fmt(y) + " "; }

// Returns path data for a silhouette: up from the bottom left corner, along 161 noise samples 8
// units apart, then down and closed at the bottom right. y grows downwards, so a positive sample
// lifts the skyline above base. seed_off moves the sampling spot on both noise axes, which lets
// layers share one Noise without sharing an outline.
std::string ridge(const Noise& n, double base, double amp, double freq, double seed_off, double sharp) {
    std::string d = "M0,720 L";
    for (int x = 0; x <= 1280; x += 8) {
        double v = n.fbm(float(x * freq + seed_off), float(seed_off * 0.37), 5, 2.0f, 0.5f);
        // Folding the noise puts a crest wherever it crosses zero, and sharp blends that with the
        // plain value. With sharp 0.6, a sample of 0 becomes 0.6 and a sample of 0.5 becomes 0.2.
        // With sharp 0 the rolling shape is kept.
        if (sharp > 0) v = (1 - std::fabs(v) * 2) * sharp + v * (1 - sharp);
        d += p2(x, base - amp * v);
    }
    return d + "L1280,720 Z";
}

// x is the centre, base the foot line and s the scale. fill lands between the quotes of each fill
// attribute, and the demacia scene relies on that raw paste to add a second attribute.
std::string castle(double x, double base, double s, const char* fill) {
    std::string out;
    // Sizes arrive already scaled. roof is the height above the wall top, and the eaves reach 3 *
    // s past the wall on both sides.
    auto tower = [&](double tx, double w, double h, double roof) {
        out += "<rect x=\"" + fmt(tx - w / 2) + "\" y=\"" + fmt(base - h) + "\" width=\"" + fmt(w) + "\" height=\"" + fmt(h) +
               "\" fill=\"" + fill + "\"/>";
        out += "<path d=\"M" + p2(tx - w / 2 - 3 * s, base - h) + "L" + p2(tx, base - h - roof) + "L" +
               p2(tx + w / 2 + 3 * s, base - h) + "Z\" fill=\"" + fill + "\"/>";
    };
    out += "<rect x=\"" + fmt(x - 110 * s) + "\" y=\"" + fmt(base - 60 * s) + "\" width=\"" + fmt(220 * s) + "\" height=\"" +
           fmt(60 * s) + "\" fill=\"" + fill + "\"/>";
    tower(x, 34 * s, 170 * s, 70 * s);
    tower(x - 60 * s, 24 * s, 110 * s, 45 * s);
    tower(x + 60 * s, 24 * s, 120 * s, 50 * s);
    tower(x - 105 * s, 20 * s, 80 * s, 32 * s);
    tower(x + 105 * s, 20 * s, 85 * s, 32 * s);
    return out;
}

// Draws a row of leaning triangles as one path. All run left foot, tip, right foot, so their
// winding agrees and overlaps stay filled. With hmax 260 the heights run from 104 to 260.
std::string spikes(Rng& r, double x0, double x1, double base, double hmax, const char* fill) {
    std::string d;
    // The gap is drawn after the body has drawn height, width and lean, so an extra draw in the
    // body changes the following spikes and whatever else uses r later.
    for (double x = x0; x < x1; x += r.range(22, 48)) {
        double h = r.range(0.4, 1.0) * hmax, w = r.range(10, 22), lean = r.range(-12, 12);
        d += "M" + p2(x - w, base) + "L" + p2(x + lean, base - h) + "L" + p2(x + w, base) + "Z ";
    }
    return "<path d=\"" + d + "\" fill=\"" + fill + "\"/>";
}

// The trunk is two curves that bend right to a narrow tip 130 * s above the foot. The blossom
// circles come after it and so cover the tip.
std::string blossom_tree(double x, double base, double s, const char* trunk, const char* bloom) {
    std::string out = "<path d=\"M" + p2(x - 8 * s, base) + "C" + p2(x - 4 * s, base - 60 * s) + p2(x + 16 * s, base - 90 * s) +
                      p2(x + 40 * s, base - 130 * s) + "L" + p2(x + 46 * s, base - 126 * s) + "C" +
                      p2(x + 22 * s, base - 84 * s) + p2(x + 10 * s, base - 50 * s) + p2(x + 8 * s, base) + "Z\" fill=\"" +
                      trunk + "\"/>";
    // Offset x, offset y and radius before scaling, with negative y going up. For x 260, base 640
    // and s 1.6 the first circle is centred at 324,416 with radius 73.6.
    const double blobs[][3] = {{40, -140, 46}, {0, -120, 40}, {80, -125, 38}, {20, -165, 34}, {64, -170, 30}, {-30, -100, 28}};
    for (const auto& b : blobs)
        out += "<circle cx=\"" + fmt(x + b[0] * s) + "\" cy=\"" + fmt(base + b[1] * s) + "\" r=\"" + fmt(b[2] * s) +
               "\" fill=\"" + bloom + "\" opacity=\"0.92\"/>";
    return out;
}

std::string dead_tree(Rng& r, double x, double base, double s, const char* fill) {
    std::string d = "M" + p2(x - 6 * s, base) + "L" + p2(x - 3 * s, base - 120 * s) + "L" + p2(x + 3 * s, base - 120 * s) + "L" +
                    p2(x + 6 * s, base) + "Z ";
    // Branches alternate left and right, starting left, and climb from 50 * s to 114 * s, just
    // under the trunk top at 120 * s.
    for (int i = 0; i < 5; ++i) {
        double y = base - (50 + i * 16) * s, side = i % 2 ? 1 : -1, len = r.range(30, 60) * s;
        d += "M" + p2(x, y) + "L" + p2(x + side * len, y - len * 0.7) + "L" + p2(x + side * len * 1.05, y - len * 0.62) + "L" +
             p2(x, y + 6 * s) + "Z ";
    }
    return "<path d=\"" + d + "\" fill=\"" + fill + "\"/>";
}

// base acts as the waterline: the deck lies 20 to 24 * s above it and the keel 8 * s below.
std::string ship(double x, double base, double s, const char* hull, const char* sail) {
    std::string out = "<path d=\"M" + p2(x - 90 * s, base - 20 * s) + "L" + p2(x + 100 * s, base - 24 * s) + "L" +
                      p2(x + 70 * s, base + 8 * s) + "L" + p2(x - 70 * s, base + 8 * s) + "Z\" fill=\"" + hull + "\"/>";
    for (int m = -1; m <= 1; ++m) {
        double mx = x + m * 50 * s, h = (m == 0 ? 150 : 120) * s;
        out += "<rect x=\"" + fmt(mx - 2 * s) + "\" y=\"" + fmt(base - 20 * s - h) + "\" width=\"" + fmt(4 * s) + "\" height=\"" +
               fmt(h) + "\" fill=\"" + hull + "\"/>";
        // Sail heights are fractions of the mast, so the shorter outer masts get shorter sails. At
        // s 1 the middle mast is 150 high, which puts the upper corners 147.5 above base and the
        // lower ones 67.5. Both curves sag downwards, which makes the cloth look filled.
        out += "<path d=\"M" + p2(mx - 30 * s, base - 20 * s - h * 0.85) + "Q" + p2(mx, base - 20 * s - h * 0.7) +
               p2(mx + 30 * s, base - 20 * s - h * 0.85) + "L" + p2(mx + 26 * s, base - 30 * s - h * 0.25) + "Q" +
               p2(mx, base - 20 * s - h * 0.1) + p2(mx - 26 * s, base - 30 * s - h * 0.25) + "Z\" fill=\"" + sail + "\"/>";
    }
    return out;
}

// Fills the span with buildings from left to right. The last one has to start before x1 but may
// end up to 60 units beyond it. The number of draws depends on the size of each building, so a
// changed range reshuffles everything to its right.
std::string city(Rng& r, double x0, double x1, double base, const char* fill, const char* window) {
    std::string out;
    for (double x = x0; x < x1;) {
        double w = r.range(26, 60), h = r.range(80, 240);
        out += "<rect x=\"" + fmt(x) + "\" y=\"" + fmt(base - h) + "\" width=\"" + fmt(w) + "\" height=\"" + fmt(h) +
               "\" fill=\"" + fill + "\"/>";
        // About half the buildings get a dome: a half circle of radius w / 2 from one top corner
        // to the other, with sweep flag 1 bending it upwards.
        if (r.uniform() < 0.5)
            out += "<path d=\"M" + p2(x, base - h) + "A" + fmt(w / 2) + "," + fmt(w / 2) + " 0 0,1 " + p2(x + w, base - h) +
                   "Z\" fill=\"" + fill + "\"/>";
        // The margins keep the 5 x 8 windows inside the wall. A building 60 wide has four columns,
        // at 6, 18, 30 and 42, and about 45 in 100 windows are lit.
        for (double wy = base - h + 14; wy < base - 10; wy += 18)
            for (double wx = x + 6; wx < x + w - 8; wx += 12)
                if (r.uniform() < 0.45)
                    out += "<rect x=\"" + fmt(wx) + "\" y=\"" + fmt(wy) + "\" width=\"5\" height=\"8\" fill=\"" + window +
                           "\" opacity=\"0.8\"/>";
        // This is the step of the outer loop, whose header has none; without it the loop would not
        // end.
        x += w + r.range(2, 14);
    }
    return out;
}

}  // namespace

// Throws std::runtime_error for a slug that has no row in kScenes, before any drawing starts.
std::string faction_art_svg(const std::string& slug, std::uint64_t seed) {
    auto it = kScenes.find(slug);
    if (it == kScenes.end()) throw std::runtime_error("no faction art for " + slug);
    const Scene& sc = it->second;
    // Noise and props get their own salts, and ridge() reads just the noise, so adding or removing
    // a random draw for a prop leaves the mountains as they were.
    Noise n(mix_seed(seed, name_salt(slug.c_str())));
    Rng r(mix_seed(seed, name_salt((slug + "-props").c_str())));
    std::string s = svg_open(kFactionArtWidth, kFactionArtHeight);
    // The ids defined here are what the later url(#...) references look up, so rename both
    // together. The sky reaches its horizon colour at 0.62, about y 446, and holds it below. The
    // snow gradient uses picture coordinates, so it fades between y 260 and 420 whatever shape it
    // fills.
    s += "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
         std::string(sc.sky_top) + "\"/><stop offset=\"0.62\" stop-color=\"" + sc.sky_horizon +
         "\"/><stop offset=\"1\" stop-color=\"" + sc.sky_horizon +
         "\"/></linearGradient>"
         "<radialGradient id=\"sun\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"" +
         sc.sun + "\"/><stop offset=\"0.18\" stop-color=\"" + sc.sun +
         "\" stop-opacity=\"0.9\"/><stop offset=\"1\" stop-color=\"" + sc.sun +
         "\" stop-opacity=\"0\"/></radialGradient>"
         "<linearGradient id=\"haze\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"" +
         sc.sky_horizon + "\" stop-opacity=\"0\"/><stop offset=\"1\" stop-color=\"" + sc.sky_horizon +
         "\" stop-opacity=\"0.75\"/></linearGradient>"
         "<linearGradient id=\"ban\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0\" stop-color=\"" +
         sc.banner_dark + "\"/><stop offset=\"0.5\" stop-color=\"" + sc.banner + "\"/><stop offset=\"1\" stop-color=\"" +
         sc.banner_dark +
         "\"/></linearGradient>"
         "<linearGradient id=\"gold\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f6e3a8\"/><stop "
         "offset=\"0.5\" stop-color=\"#c8aa6e\"/>"
         "<stop offset=\"1\" stop-color=\"#6b5429\"/></linearGradient>"
         "<linearGradient id=\"snow\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"260\" x2=\"0\" y2=\"420\">"
         "<stop offset=\"0\" stop-color=\"#f4fafd\"/><stop offset=\"0.5\" stop-color=\"#e4f0f8\" stop-opacity=\"0.8\"/>"
         "<stop offset=\"1\" stop-color=\"#e4f0f8\" stop-opacity=\"0\"/></linearGradient>"
         "<filter id=\"blur\"><feGaussianBlur stdDeviation=\"14\"/></filter>"
         "<filter id=\"soft\"><feGaussianBlur stdDeviation=\"3\"/></filter>"
         "<radialGradient id=\"vig\" cx=\"0.5\" cy=\"0.45\" r=\"0.75\"><stop offset=\"0.55\" stop-color=\"#000\" "
         "stop-opacity=\"0\"/>"
         "<stop offset=\"1\" stop-color=\"#000\" stop-opacity=\"0.7\"/></radialGradient></defs>";
    // The literals 1280 and 720 here, in ridge() and in the vignette have to change together with
    // kFactionArtWidth and kFactionArtHeight.
    s += "<rect width=\"1280\" height=\"720\" fill=\"url(#sky)\"/>";
    // These are the first draws from r, so a draw added above them moves the sun and the random
    // props. Even at x 560 the glow of radius 300 ends at 860, left of the banner cloth, which
    // starts at 915.
    double sun_x = r.range(260, 560), sun_y = r.range(180, 290);
    s += "<circle cx=\"" + fmt(sun_x) + "\" cy=\"" + fmt(sun_y) + "\" r=\"300\" fill=\"url(#sun)\"/>";

    // Aurora over the Freljord, ghost lights over the Isles.
    if (slug == "freljord" || slug == "shadow-isles") {
        const char* col = slug == "freljord" ? "#7af0c8" : "#5fffe0";
        // Lower bands are thinner and fainter: widths 26, 20 and 14 with opacities 0.35, 0.27 and
        // 0.19. The band number picks the noise row, so the three waves differ.
        for (int band = 0; band < 3; ++band) {
            std::string d = "M-20," + fmt(120 + band * 40);
            for (int x = 0; x <= 1300; x += 40) d += " L" + p2(x, 110 + band * 45 + 40 * n.fbm(float(x) / 300.f, float(band), 3));
            s += "<path d=\"" + d + "\" stroke=\"" + col + "\" stroke-width=\"" + fmt(26 - band * 6) +
                 "\" fill=\"none\" opacity=\"" + fmt(0.35 - band * 0.08) + "\" filter=\"url(#blur)\"/>";
        }
    }

    // The amplitude is 190 for freljord at height 1.0 and 62 for piltover at 0.2.
    s += "<path d=\"" + ridge(n, 430, 160 * sc.ridge_height + 30, 0.0022, 3.1, 0.6) + "\" fill=\"" + sc.ridge_far +
         "\" opacity=\"0.8\"/>";
    // The ridge arguments must equal those of the far range above, because the snow fits only if
    // both calls give the same outline.
    if (slug == "freljord") {
        // Snow caps on the far range.
        s += "<path d=\"" + ridge(n, 430, 160 * sc.ridge_height + 30, 0.0022, 3.1, 0.6) + "\" fill=\"url(#snow)\"/>";
    }
    // Painted between the two ridges, so it fades the feet of the far range and leaves the near
    // one crisp.
    s += "<rect y=\"300\" width=\"1280\" height=\"200\" fill=\"url(#haze)\"/>";
    s += "<path d=\"" + ridge(n, 520, 110 * sc.ridge_height + 20, 0.004, 11.7, 0.3) + "\" fill=\"" + sc.ridge_near + "\"/>";

    // What makes each faction's horizon its own.
    if (slug == "demacia") {
        s += castle(430, 500, 1.2, "#e9e4d4");
        // This fill closes its own quote and opens an opacity attribute, which castle() then
        // closes. The result is a blue tint at 0.18 over the same towers, and escaping fill in
        // castle() would break it.
        s += castle(430, 500, 1.2, "#1f3f7a\" opacity=\"0.18");
    } else if (slug == "noxus") {
        s += spikes(r, 120, 760, 520, 260, "#160404");
        s += "<path d=\"M380,520 L420,250 L440,240 L460,250 L500,520 Z\" fill=\"#100303\"/>";
        s += "<path d=\"M400,260 L440,160 L480,260 Z\" fill=\"#100303\"/>";
    } else if (slug == "shurima") {
        // The second triangle shares the tip and the right foot of the first and darkens that side
        // as a shaded face.
        s += "<path d=\"M300,520 L420,380 L540,520 Z\" fill=\"#b27a40\"/><path d=\"M420,380 L540,520 L470,520 Z\" "
             "fill=\"#8a5a2c\"/>";
        // With half its stroke the ring reaches down to y 361, so it floats 19 units above the tip
        // at 380.
        s += "<circle cx=\"420\" cy=\"300\" r=\"56\" fill=\"none\" stroke=\"#ffd45a\" stroke-width=\"10\"/>";
        s += "<circle cx=\"420\" cy=\"300\" r=\"30\" fill=\"#ffd45a\"/>";
        // T mirrors the control point of the Q curve, turning the rise on the left into a dip on
        // the right. Each dune starts 40 lower and covers part of the one before.
        for (int i = 0; i < 3; ++i)
            s += "<path d=\"M0," + fmt(600 + i * 40) + " Q320," + fmt(540 + i * 40) + " 640," + fmt(600 + i * 40) + " T1280," +
                 fmt(590 + i * 40) + " L1280,720 L0,720 Z\" fill=\"" + (i % 2 ? "#d8a060" : "#eac080") + "\"/>";
    } else if (slug == "ionia") {
        s += blossom_tree(260, 640, 1.6, "#2a1a2a", "#f5a3c7");
        s += blossom_tree(720, 600, 1.0, "#3a2a3a", "#f8c1d8");
        s += "<path d=\"M480,470 L560,470 L548,430 L492,430 Z M470,430 L570,430 L520,400 Z M500,470 L540,470 L540,520 L500,520 "
             "Z\" fill=\"#2e2440\"/>";
    } else if (slug == "shadow-isles") {
        for (int i = 0; i < 4; ++i) s += dead_tree(r, 120 + i * 200 + r.range(-40, 40), 620, r.range(1.0, 1.8), "#041210");
        s += "<path d=\"M520,520 L540,380 L560,400 L580,330 L600,400 L620,380 L640,520 Z\" fill=\"#071a18\"/>";
    } else if (slug == "bilgewater") {
        // The water is opaque and hides the ridge below y 540, so the glints and ships have to
        // follow it. The smaller ship sits higher, at 548 against 560, and reads as farther off.
        s += "<rect y=\"540\" width=\"1280\" height=\"180\" fill=\"#1f4a66\"/>";
        for (int i = 0; i < 6; ++i)
            s += "<path d=\"M" + p2(r.range(0, 1000), 560 + i * 26) +
                 "l120,0\" stroke=\"#ffd9a0\" stroke-opacity=\"0.35\" stroke-width=\"3\"/>";
        s += ship(400, 560, 1.4, "#1a1420", "#3a2e3a");
        s += ship(760, 548, 0.7, "#2a2030", "#4a3a48");
    } else if (slug == "piltover") {
        s += city(r, 0, 900, 560, "#3a3440", "#ffd27a");
        // Drawn after the city so that the clock tower stands in front of the random buildings.
        s += "<rect x=\"420\" y=\"180\" width=\"50\" height=\"380\" fill=\"#2e2834\"/>"
             "<circle cx=\"445\" cy=\"230\" r=\"20\" fill=\"#f6e3a8\" stroke=\"#2e2834\" stroke-width=\"4\"/>"
             "<path d=\"M445,230 L445,216 M445,230 L456,234\" stroke=\"#2e2834\" stroke-width=\"3\"/>"
             "<path d=\"M412,180 L445,120 L478,180 Z\" fill=\"#2e2834\"/>";
        s += "<ellipse cx=\"760\" cy=\"200\" rx=\"70\" ry=\"22\" fill=\"#4a3a30\"/><rect x=\"735\" y=\"222\" width=\"50\" "
             "height=\"14\" fill=\"#2e2834\"/>";
    } else if (slug == "freljord") {
        s += "<path d=\"M200,560 L260,470 L300,500 L360,420 L420,520 L480,560 Z\" fill=\"#f4f9fc\" opacity=\"0.9\"/>";
    }
    // Sharp 0 gives soft ground with the same amplitude in every scene. It comes after the props
    // and hides what reaches below its edge.
    s += "<path d=\"" + ridge(n, 640, 50, 0.006, 27.3, 0.0) + "\" fill=\"" + sc.ground + "\"/>";
    s += "<rect y=\"430\" width=\"1280\" height=\"160\" fill=\"" + std::string(sc.sky_horizon) +
         "\" opacity=\"0.18\" filter=\"url(#blur)\"/>";

    // The banner: a long pennant with gold trim hanging from a pole, crest on it.
    double bx = 1000, top = 70, bw = 170, bh = 470;
    // The pole spans x 885 to 1115 and ends at y 70, exactly where the cloth begins.
    s += "<rect x=\"" + fmt(bx - bw / 2 - 30) + "\" y=\"" + fmt(top - 14) + "\" width=\"" + fmt(bw + 60) +
         "\" height=\"14\" rx=\"6\" fill=\"url(#gold)\" stroke=\"#1a1206\" stroke-width=\"2\"/>";
    // The shadow repeats the cloth outline 10 units to the right and needs to come first. Shadow,
    // cloth and inner trim each spell out the swallowtail, so a new shape means editing all three.
    s += "<path d=\"M" + p2(bx - bw / 2 + 10, top + 8) + "L" + p2(bx + bw / 2 + 10, top + 8) + "L" +
         p2(bx + bw / 2 + 10, top + bh) + "L" + p2(bx + 10, top + bh - 70) + "L" + p2(bx - bw / 2 + 10, top + bh) +
         "Z\" fill=\"#000\" opacity=\"0.35\" filter=\"url(#soft)\"/>";
    s += "<path d=\"M" + p2(bx - bw / 2, top) + "L" + p2(bx + bw / 2, top) + "L" + p2(bx + bw / 2, top + bh) + "L" +
         p2(bx, top + bh - 70) + "L" + p2(bx - bw / 2, top + bh) +
         "Z\" fill=\"url(#ban)\" stroke=\"url(#gold)\" stroke-width=\"8\" stroke-linejoin=\"round\"/>";
    s += "<path d=\"M" + p2(bx - bw / 2 + 16, top + 14) + "L" + p2(bx + bw / 2 - 16, top + 14) + "L" +
         p2(bx + bw / 2 - 16, top + bh - 26) + "L" + p2(bx, top + bh - 88) + "L" + p2(bx - bw / 2 + 16, top + bh - 26) +
         "Z\" fill=\"none\" stroke=\"#f6e3a8\" stroke-opacity=\"0.45\" stroke-width=\"2\"/>";
    // 62 is half of 100 * 1.24, so whatever spans 0 to 100 in the symbol's own units is centred on
    // the banner at x 1000.
    s += "<g transform=\"translate(" + fmt(bx - 62) + " " + fmt(top + 90) + ") scale(1.24)\">" + crest_symbol(slug, "b") + "</g>";
    // Comes last so that it darkens the corners of the whole picture, banner included.
    s += "<rect width=\"1280\" height=\"720\" fill=\"url(#vig)\"/></svg>";
    return s;
}

}  // namespace artgen
