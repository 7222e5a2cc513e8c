/*
 * Composes region symbols as SVG text. A slug picks a colour set and a group of hand-placed shapes
 * in a 100 x 100 box; crest_symbol joins these with their gradients and shadow filter into a
 * fragment. The document builders then translate and scale that fragment into a crest, a stacked
 * pair or a round icon. Gradient and filter ids carry a caller-chosen prefix, which keeps symbols
 * apart when they share a document. An unknown slug throws instead of giving an empty drawing.
 */
#include "crests.hpp"

#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "svg.hpp"

namespace artgen {

namespace {

const double kPi = 3.14159265358979;

// Colours as SVG text, pasted unchanged into attributes. light, mid and dark feed the symbol's
// gradients, ink its outline; glow is used only by the round icon, whose background also takes
// dark and ink.
struct Palette {
    const char* light;
    const char* mid;
    const char* dark;
    const char* ink;
    const char* glow;
};

// Each key needs a matching branch in symbol_shapes. Adding a region means extending both, since a
// slug missing from either one throws.
const std::map<std::string, Palette> kPalettes = {
    {"freljord", {"#f4fbff", "#9fd4f0", "#3f7fae", "#0d2236", "#9fe0ff"}},
    {"demacia", {"#ffffff", "#e9dcb4", "#b08a45", "#2a2012", "#fff1c2"}},
    {"noxus", {"#ff8f7a", "#c8302a", "#5c0f10", "#1a0506", "#ff4a3a"}},
    {"shurima", {"#fff3c0", "#f0bd4a", "#9a6418", "#2e1a05", "#ffd45a"}},
    {"ionia", {"#ffe4f0", "#f39ac0", "#b0407a", "#2e0b1d", "#ffb5d6"}},
    {"shadow-isles", {"#d8fff6", "#5fe0c6", "#1f6f66", "#04201c", "#5fffe0"}},
    {"bilgewater", {"#e8fbff", "#6cc3d4", "#1f6a80", "#061e26", "#7ae0f0"}},
    {"targon", {"#f3f0ff", "#a99cf5", "#4a3aa8", "#120b33", "#c2b5ff"}},
    {"ixtal", {"#e8ffd8", "#7ed36a", "#2a7d3a", "#07220d", "#a6ff7a"}},
    {"piltover", {"#fff2cf", "#e8b860", "#96621e", "#2b1a06", "#ffd27a"}},
    {"zaun", {"#eaffc8", "#93d93f", "#3f6e18", "#0f1e05", "#b5ff4a"}},
    {"bandle-city", {"#f3fff0", "#9ee0b8", "#3f8f8a", "#0b2424", "#c7a6ff"}},
    {"camavor", {"#d6eee2", "#6f9f8a", "#1f3f36", "#050f0c", "#7ff0c8"}},
    {"the-void", {"#ffd8ff", "#c46cf0", "#5a1a8a", "#14041f", "#e07aff"}},
};

// The reference points into the constant map, so callers may hold on to it.
const Palette& palette(const std::string& slug) {
    auto it = kPalettes.find(slug);
    if (it == kPalettes.end()) throw std::runtime_error("no crest for " + slug);
    return it->second;
}

// The trailing space separates this point from whatever follows, so calls can be chained directly.
std::string pt(double x, double y) { return fmt(x) + "," + fmt(y) + " "; }

// Polygon through points given in polar form around (cx, cy).
std::string star(double cx, double cy, int points, double r_out, double r_in, double rot_deg) {
    std::string d = "M";
    for (int i = 0; i < points * 2; ++i) {
        // Even steps lie on the outer radius and odd ones on the inner, which makes two vertices
        // per point.
        double r = i % 2 == 0 ? r_out : r_in;
        // SVG's y axis points down, so taking off 90 degrees puts the first tip at the top.
        // star(50, 16, 4, 14, 3.5, 0) starts at (50, 2) and turns 45 degrees per vertex.
        double a = (rot_deg - 90) * kPi / 180 + i * kPi / points;
        d += pt(cx + r * std::cos(a), cy + r * std::sin(a));
        // One L is enough: further coordinate pairs repeat the last path command.
        if (i == 0) d += "L";
    }
    return d + "Z";
}

// Each tooth is four corners joined by straight lines: up from the inner radius, across the tip,
// down again, then along the inner radius to the next tooth. With 12 teeth a step is 30 degrees
// and the corners lie at 0, 5.4, 15 and 20.4 degrees.
std::string gear(double cx, double cy, int teeth, double r_out, double r_in, double hole) {
    std::string d = "M";
    for (int i = 0; i < teeth; ++i) {
        double a0 = 2 * kPi * i / teeth;
        double step = 2 * kPi / teeth;
        double a[4] = {a0, a0 + step * 0.18, a0 + step * 0.5, a0 + step * 0.68};
        double r[4] = {r_in, r_out, r_out, r_in};
        for (int k = 0; k < 4; ++k) {
            d += pt(cx + r[k] * std::cos(a[k] - kPi / 2), cy + r[k] * std::sin(a[k] - kPi / 2));
            if (i == 0 && k == 0) d += "L";
        }
    }
    d += "Z";
    // The hole is drawn as two half circles because an arc that ends where it starts draws
    // nothing. Callers set fill-rule to evenodd so that this inner outline is cut out; a hole of 0
    // leaves the gear solid.
    if (hole > 0)
        d += " M" + pt(cx + hole, cy) + "A" + fmt(hole) + "," + fmt(hole) + " 0 1,0 " + pt(cx - hole, cy) + "A" + fmt(hole) +
             "," + fmt(hole) + " 0 1,0 " + pt(cx + hole, cy) + "Z";
    return d;
}

// The turn is left to the SVG transform, so d keeps its upright coordinates. Positive angles turn
// clockwise on screen.
std::string rotated(const std::string& d, double deg, double cx, double cy, const std::string& attrs) {
    return "<path d=\"" + d + "\" transform=\"rotate(" + fmt(deg) + " " + fmt(cx) + " " + fmt(cy) + ")\" " + attrs + "/>";
}

// Shapes for each symbol, drawn with the fill/stroke attributes given.
std::string symbol_shapes(const std::string& slug, const std::string& fill, const std::string& accent,
                          const std::string& stroke) {
    // stroke already holds complete attributes, so it is appended as it is. In the branches below
    // the order of appending is the painting order: later shapes cover earlier ones.
    std::string a = "fill=\"" + fill + "\" " + stroke;
    std::string acc = "fill=\"" + accent + "\" " + stroke;
    std::string s;
    if (slug == "freljord") {
        // Six-armed ice crystal with barbed arms.
        std::string arm = "M50,50 L46,30 L38,24 L44,22 L47,14 L50,4 L53,14 L56,22 L62,24 L54,30 Z";
        for (int i = 0; i < 6; ++i) s += rotated(arm, i * 60, 50, 50, a);
        // The 30-degree turn puts this star's tips between the six arms, and it covers the point
        // where they meet.
        s += "<path d=\"" + star(50, 50, 6, 15, 8, 30) + "\" " + acc + "/>";
    } else if (slug == "demacia") {
        // Winged sword.
        for (int side = -1; side <= 1; side += 2) {
            // Lower feathers start further down and are shorter: y0 runs 34, 43, 52, 61 while len
            // runs 40, 33, 26, 19. side mirrors them about x = 50.
            for (int f = 0; f < 4; ++f) {
                double y0 = 34 + f * 9, len = 40 - f * 7;
                // Curves out along the upper edge to the tip and back along the lower one. The
                // first right-hand feather starts at (50, 34), has its tip at (90, 24) and returns
                // to (50, 42).
                std::string d = "M50," + fmt(y0) + " Q" + pt(50 + side * len * 0.6, y0 - 14) +
                                pt(50 + side * len, y0 - 10 + f * 2) + "Q" + pt(50 + side * len * 0.7, y0 + 2) + pt(50, y0 + 8) +
                                "Z";
                s += "<path d=\"" + d + "\" " + a + "/>";
            }
        }
        // Painted after the wings so that the blade hides the feather roots on the centre line.
        s += "<path d=\"M50,6 L56,20 L55,70 L50,80 L45,70 L44,20 Z\" " + acc + "/>";
        s +=
            "<path d=\"M34,68 L66,68 L64,74 L36,74 Z M47,74 L53,74 L53,90 L47,90 Z M44,90 L56,90 L56,96 L44,96 Z\" " + acc + "/>";
    } else if (slug == "noxus") {
        // Three blades rising from a spiked guard.
        s += "<path d=\"M50,4 L60,34 L55,64 L50,72 L45,64 L40,34 Z\" " + a + "/>";
        // Both side blades turn about (50, 78), below their own lower ends, so they fan out from
        // the guard. The guard comes last and covers where they converge.
        s += rotated("M50,10 L58,36 L54,62 L50,70 L46,62 L42,36 Z", -38, 50, 78, a);
        s += rotated("M50,10 L58,36 L54,62 L50,70 L46,62 L42,36 Z", 38, 50, 78, a);
        s += "<path d=\"M18,64 L50,74 L82,64 L74,80 L50,88 L26,80 Z M44,86 L56,86 L50,98 Z\" " + acc + "/>";
    } else if (slug == "shurima") {
        // Sun disc.
        s += "<path d=\"" + star(50, 50, 16, 48, 30, 0) + "\" " + a + "/>";
        // Radius 26 stays inside the star's inner radius of 30, leaving a band of the rays'
        // gradient visible. The smaller shapes then alternate between the two fills to stand out
        // from each other.
        s += "<circle cx=\"50\" cy=\"50\" r=\"26\" " + acc + "/>";
        s += "<circle cx=\"50\" cy=\"50\" r=\"15\" " + a + "/>";
        s += "<path d=\"M50,38 L54,50 L50,62 L46,50 Z\" " + acc + "/>";
    } else if (slug == "ionia") {
        // Lotus blossom.
        for (int i = -2; i <= 2; ++i) s += rotated("M50,70 C34,54 40,26 50,12 C60,26 66,54 50,70 Z", i * 32, 50, 72, a);
        // The petals turn from -64 to 64 degrees about (50, 72); this base and the centre disc are
        // painted over the place where they overlap.
        s += "<path d=\"M20,74 Q50,92 80,74 Q70,86 50,88 Q30,86 20,74 Z\" " + acc + "/>";
        s += "<circle cx=\"50\" cy=\"60\" r=\"7\" " + acc + "/>";
    } else if (slug == "shadow-isles") {
        // Spectral flame with hollow eyes.
        s += "<path fill-rule=\"evenodd\" d=\"M50,4 C62,22 80,30 78,56 C76,80 62,94 50,96 C38,94 24,80 22,56 C20,36 34,30 38,14 "
             "C42,26 46,30 50,4 Z M36,52 L46,56 L44,66 L34,62 Z M64,52 L54,56 L56,66 L66,62 Z M46,76 L54,76 L50,84 Z\" " +
             a + "/>";
        // The two wisps mirror each other about x = 50, so each x in one is 100 minus its partner
        // in the other.
        s += "<path d=\"M20,40 Q8,60 22,84 Q18,62 28,48 Z M80,40 Q92,60 78,84 Q82,62 72,48 Z\" " + acc + "/>";
    } else if (slug == "bilgewater") {
        // Anchor with a ring.
        s += "<path fill-rule=\"evenodd\" d=\"M50,4 A10,10 0 1,1 49.9,4 Z M50,10 A4,4 0 1,0 50.1,10 Z\" " + acc + "/>";
        // The ring's outer arc ends at 49.9 instead of 50, because an arc with identical ends
        // would vanish. The shank starts at y = 22, just inside the ring's lower edge at 24, so
        // the two join.
        s += "<path d=\"M46,22 L54,22 L54,32 L70,32 L70,39 L54,39 L54,84 C64,82 74,76 80,64 L72,62 L88,52 L90,70 L84,67 "
             "C76,84 62,94 50,96 C38,94 24,84 16,67 L10,70 L12,52 L28,62 L20,64 C26,76 36,82 46,84 L46,39 L30,39 L30,32 L46,32 "
             "Z\" " +
             a + "/>";
    } else if (slug == "targon") {
        // Peaks under a star.
        s += "<path d=\"M4,92 L34,40 L44,56 L58,28 L96,92 Z\" " + a + "/>";
        // The caps start at the summits (58, 28) and (34, 40) of the mountain path, so moving a
        // peak means moving its cap too. They have no outline, and the slight transparency lets
        // the gradient show through.
        s += "<path d=\"M58,28 L66,42 L60,40 L56,48 L52,40 Z M34,40 L40,50 L34,48 L30,54 Z\" fill=\"#ffffff\" opacity=\"0.85\"/>";
        s += "<path d=\"" + star(50, 16, 4, 14, 3.5, 0) + "\" " + acc + "/>";
    } else if (slug == "ixtal") {
        // Stepped pyramid cradling a leaf.
        s += "<path d=\"M10,92 L18,80 L24,80 L30,68 L36,68 L42,56 L58,56 L64,68 L70,68 L76,80 L82,80 L90,92 Z\" " + a + "/>";
        s += "<path d=\"M50,6 C72,20 72,42 50,54 C28,42 28,20 50,6 Z\" " + acc + "/>";
        s += "<path d=\"M50,12 L50,50\" stroke=\"" + fill + "\" stroke-width=\"2.5\" fill=\"none\"/>";
        s += "<path d=\"M44,70 L56,70 L56,92 L44,92 Z\" " + acc + "/>";
    } else if (slug == "piltover") {
        s += "<path fill-rule=\"evenodd\" d=\"" + gear(50, 50, 12, 46, 37, 0) + "\" " + a + "/>";
        // The even-odd rule opens the inner hexagon, so the solid gear behind shows through as a
        // backing for the small diamond.
        s += "<path fill-rule=\"evenodd\" d=\"M50,20 L76,35 L76,65 L50,80 L24,65 L24,35 Z M50,32 L66,41 L66,59 L50,68 L34,59 "
             "L34,41 Z\" " +
             acc + "/>";
        s += "<path d=\"M50,38 L54,50 L50,62 L46,50 Z\" " + acc + "/>";
    } else if (slug == "zaun") {
        // Chem flask with a drop and half a cog.
        s += "<path fill-rule=\"evenodd\" d=\"" + gear(50, 56, 10, 44, 36, 30) + "\" " + a + "/>";
        // Covers the middle of the gear ring. The ring's hole of radius 30 leaves just a toothed
        // rim around the flask.
        s += "<path d=\"M42,8 L58,8 L58,14 L56,14 L56,38 L78,80 C80,86 76,92 70,92 L30,92 C24,92 20,86 22,80 L44,38 L44,14 "
             "L42,14 Z\" " +
             acc + "/>";
        // The liquid has a fixed colour and does not follow the palette. Its outline lies inside
        // the flask's, so changes to the flask's lower half have to be repeated here.
        s += "<path d=\"M34,70 L66,70 L72,82 C72,86 70,88 66,88 L34,88 C30,88 28,86 28,82 Z\" fill=\"#d4ff6a\" opacity=\"0.9\"/>";
    } else if (slug == "bandle-city") {
        // A round door into the yordle lands, with a spiral and a little star.
        s += "<circle cx=\"50\" cy=\"54\" r=\"42\" " + a + "/>";
        // The spiral is a chain of half circles with radii 4, 8, 12 and so on up to 24. Each
        // relative step spans one diameter and reverses direction, so x runs 46, 54, 38, 62, 30,
        // 70, 22 along y = 54, all inside the door.
        s += "<path d=\"M50,54 m-4,0 a4,4 0 1,1 8,0 a8,8 0 1,1 -16,0 a12,12 0 1,1 24,0 a16,16 0 1,1 -32,0 a20,20 0 1,1 40,0 "
             "a24,24 0 1,1 -48,0\" fill=\"none\" stroke=\"" +
             accent + "\" stroke-width=\"4\" stroke-linecap=\"round\"/>";
        s += "<path d=\"" + star(78, 18, 5, 14, 6, 0) + "\" " + acc + "/>";
        s += "<path d=\"M14,28 C10,10 24,4 34,14 C26,14 20,18 14,28 Z M86,80 C96,90 88,100 76,94 C82,92 86,88 86,80 Z\" " + acc +
             "/>";
    } else if (slug == "camavor") {
        // The ruined king's broken crown over a blade.
        s += "<path d=\"M46,30 L54,30 L54,86 L50,96 L46,86 Z\" " + acc + "/>";
        // Hides the middle of the blade, whose tip reappears below the band at y = 82. The band in
        // the next shape shares the crown's lower edge at y = 72.
        s += "<path d=\"M10,40 L24,52 L30,22 L40,46 L50,10 L60,46 L68,26 L72,40 L76,34 L90,40 L82,72 L18,72 Z\" " + a + "/>";
        s += "<path d=\"M18,72 L82,72 L80,82 L20,82 Z\" " + acc + "/>";
        s += "<circle cx=\"50\" cy=\"60\" r=\"6\" fill=\"#9ff7d6\" opacity=\"0.95\"/>";
    } else if (slug == "the-void") {
        // A spined maw with a single eye.
        s += "<path d=\"" + star(50, 50, 14, 48, 26, 0) + "\" " + a + "/>";
        s += "<path d=\"M14,50 Q50,16 86,50 Q50,84 14,50 Z\" " + acc + "/>";
        // The pupil and its highlight use fixed colours, painted from the outside in so that each
        // smaller shape stays visible.
        s += "<path d=\"M50,32 Q60,50 50,68 Q40,50 50,32 Z\" fill=\"#1a0326\"/>";
        s += "<path d=\"M50,40 Q54,50 50,60 Q46,50 50,40 Z\" fill=\"#ff9cff\"/>";
    } else {
        // crest_symbol looks up the palette first, so this is reached only for a slug that has
        // colours but no drawing.
        throw std::runtime_error("no crest for " + slug);
    }
    return s;
}

// Defines three ids from the prefix: "m" for the main gradient, "a" for the accent gradient
// without the middle tone, and "s" for the shadow. crest_symbol refers to these suffixes, so they
// must change together. The filter area extends 20 percent past the shape so that the blurred
// shadow is not cut off, and the shadow is merged first to lie beneath the drawing.
std::string defs(const std::string& id, const Palette& p) {
    return "<linearGradient id=\"" + id +
           "m\" x1=\"0\" y1=\"0\" x2=\"0.35\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"" +
           p.light + "\"/><stop offset=\"0.55\" stop-color=\"" + p.mid +
           "\"/>"
           "<stop offset=\"1\" stop-color=\"" +
           p.dark +
           "\"/></linearGradient>"
           "<linearGradient id=\"" +
           id +
           "a\" x1=\"0\" y1=\"1\" x2=\"0.3\" y2=\"0\">"
           "<stop offset=\"0\" stop-color=\"" +
           p.dark + "\"/><stop offset=\"1\" stop-color=\"" + p.light +
           "\"/></linearGradient>"
           "<filter id=\"" +
           id +
           "s\" x=\"-20%\" y=\"-20%\" width=\"140%\" height=\"140%\">"
           "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"2.2\"/><feOffset dx=\"0\" dy=\"2\" result=\"b\"/>"
           "<feFlood flood-color=\"#000\" flood-opacity=\"0.75\"/><feComposite in2=\"b\" operator=\"in\"/>"
           "<feMerge><feMergeNode/><feMergeNode in=\"SourceGraphic\"/></feMerge></filter>";
}

}  // namespace

// Returns a fragment without an svg root. id must be unique among the symbols of one document, or
// their references would meet duplicate ids.
std::string crest_symbol(const std::string& slug, const std::string& id) {
    const Palette& p = palette(slug);
    std::string stroke = "stroke=\"" + std::string(p.ink) + "\" stroke-width=\"2.4\" stroke-linejoin=\"round\"";
    return "<defs>" + defs(id, p) + "</defs><g filter=\"url(#" + id + "s)\">" +
           symbol_shapes(slug, "url(#" + id + "m)", "url(#" + id + "a)", stroke) + "</g>";
}

std::string crest_svg(const std::string& slug, int width, int height) {
    // Keep the symbol square and centred, with room for its shadow.
    double side = std::min(width, height) * 0.86;
    // For 100 x 200 the side is 86, so the offsets are 7 and 57 and the scale is 0.86.
    double ox = (width - side) / 2, oy = (height - side) / 2;
    return svg_open(width, height) + "<g transform=\"translate(" + fmt(ox) + " " + fmt(oy) + ") scale(" + fmt(side / 100) +
           ")\">" + crest_symbol(slug, "c") + "</g></svg>";
}

std::string piltover_zaun_crest_svg() {
    // Each half gets a 128-pixel square with a side of 110.08 and a margin of 8.96; the lower
    // symbol therefore starts at y = 136.96.
    double side = 128 * 0.86, o = (128 - side) / 2;
    return svg_open(128, 256) + "<g transform=\"translate(" + fmt(o) + " " + fmt(o) + ") scale(" + fmt(side / 100) + ")\">" +
           crest_symbol("piltover", "p") + "</g><g transform=\"translate(" + fmt(o) + " " + fmt(128 + o) + ") scale(" +
           fmt(side / 100) + ")\">" + crest_symbol("zaun", "z") + "</g></svg>";
}

std::string region_icon_svg(const std::string& slug, int size) {
    const Palette& p = palette(slug);
    // Everything below is laid out on a 128 x 128 grid centred on (64, 64); size is passed only to
    // svg_open.
    std::string s = svg_open(size, size, 128, 128);
    // These fixed ids must differ from the symbol's own, which are "im", "ia" and "is" with the
    // prefix used below.
    s += "<defs><radialGradient id=\"bg\" cx=\"0.5\" cy=\"0.38\" r=\"0.7\"><stop offset=\"0\" stop-color=\"" +
         std::string(p.dark) + "\"/><stop offset=\"1\" stop-color=\"" + p.ink +
         "\"/></radialGradient>"
         "<linearGradient id=\"rim\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#f6e3a8\"/>"
         "<stop offset=\"0.5\" stop-color=\"#c8aa6e\"/><stop offset=\"1\" stop-color=\"#6b5429\"/></linearGradient>"
         "<radialGradient id=\"gl\" cx=\"0.5\" cy=\"0.5\" r=\"0.5\"><stop offset=\"0\" stop-color=\"" +
         p.glow + "\" stop-opacity=\"0.55\"/><stop offset=\"1\" stop-color=\"" + p.glow +
         "\" stop-opacity=\"0\"/></radialGradient></defs>";
    // The inner disc is 5 units smaller, which leaves the gold gradient showing as a rim.
    s += "<circle cx=\"64\" cy=\"64\" r=\"60\" fill=\"url(#rim)\"/><circle cx=\"64\" cy=\"64\" r=\"55\" fill=\"url(#bg)\"/>";
    s += "<circle cx=\"64\" cy=\"64\" r=\"50\" fill=\"none\" stroke=\"#c8aa6e\" stroke-opacity=\"0.5\" stroke-width=\"1\"/>";
    s += "<circle cx=\"64\" cy=\"62\" r=\"44\" fill=\"url(#gl)\"/>";
    // 24 + 0.8 * 100 = 104, so the symbol's box runs from 24 to 104 and is centred on 64.
    s += "<g transform=\"translate(24 24) scale(0.8)\">" + crest_symbol(slug, "i") + "</g></svg>";
    return s;
}

}  // namespace artgen
