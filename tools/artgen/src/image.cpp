/*
 * Implements the float images and grids: colour helpers, filtered sampling, compositing, resizing,
 * conversion to and from bytes, and blur and distance fields. Colours are stored with straight
 * alpha, not premultiplied, so blend_over and the shrinking path of resized weight colour by alpha
 * and divide it out again. Both sample methods place pixel centres at half coordinates. The
 * parallel loops write just the row or column they were given, so the order in which these run
 * does not matter.
 */
#include "image.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "parallel.hpp"

namespace artgen {

// Takes 0xRRGGBB, so 0xcfe6f2 becomes about 0.81, 0.90, 0.95; bits above the low 24 are ignored.
Color hex_color(std::uint32_t rgb, float a) {
    return {float((rgb >> 16) & 255) / 255.0f, float((rgb >> 8) & 255) / 255.0f, float(rgb & 255) / 255.0f, a};
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate, alpha
// included.
Color mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Image::Image(int w, int h, Color fill) : width(w), height(h), px(std::size_t(w) * h * 4) {
    for (std::size_t i = 0; i < px.size(); i += 4) {
        px[i] = fill.r;
        px[i + 1] = fill.g;
        px[i + 2] = fill.b;
        px[i + 3] = fill.a;
    }
}

// The coordinates must lie inside the image, because at() indexes px unchecked.
void Image::set(int x, int y, const Color& c) {
    float* p = at(x, y);
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
    p[3] = c.a;
}

Color Image::get(int x, int y) const {
    const float* p = at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

Color Image::sample(float x, float y, bool wrap) const {
    // Moves to a grid where whole numbers are pixel centres, so asking for (0.5, 0.5) returns
    // pixel (0, 0) unmixed.
    x -= 0.5f;
    y -= 0.5f;
    // A plain cast would turn -0.3 into 0 and leave fx negative; floor gives -1 and a weight of
    // 0.7.
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto fix = [&](int v, int n) {
        if (wrap) {
            // The % operator keeps the sign of v, so -1 stays -1 and needs n added to land on the
            // last column or row.
            v %= n;
            return v < 0 ? v + n : v;
        }
        return std::clamp(v, 0, n - 1);
    };
    int xa = fix(x0, width), xb = fix(x0 + 1, width), ya = fix(y0, height), yb = fix(y0 + 1, height);
    Color r;
    float* out = &r.r;
    for (int c = 0; c < 4; ++c) {
        float a = at(xa, ya)[c] * (1 - fx) + at(xb, ya)[c] * fx;
        float b = at(xa, yb)[c] * (1 - fx) + at(xb, yb)[c] * fx;
        out[c] = a * (1 - fy) + b * fy;
    }
    return r;
}

void Image::blend_over(const Image& src, int ox, int oy, float opacity) {
    for (int y = 0; y < src.height; ++y) {
        int ty = oy + y;
        // Source pixels that fall outside this image are skipped, so ox and oy may be negative.
        if (ty < 0 || ty >= height) continue;
        for (int x = 0; x < src.width; ++x) {
            int tx = ox + x;
            if (tx < 0 || tx >= width) continue;
            const float* s = src.at(x, y);
            float* d = at(tx, ty);
            float sa = s[3] * opacity;
            float da = d[3];
            // Combined coverage: alpha 0.5 over alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, and the
            // source then makes up two thirds of the colour.
            float oa = sa + da * (1 - sa);
            // Both layers are fully transparent here, and the division below would be by zero.
            if (oa <= 0) continue;
            for (int c = 0; c < 3; ++c) d[c] = (s[c] * sa + d[c] * da * (1 - sa)) / oa;
            d[3] = oa;
        }
    }
}

Image Image::resized(int w, int h) const {
    Image out(w, h);
    float sx = float(width) / w, sy = float(height) / h;
    parallel_rows(h, [&](int y) {
        for (int x = 0; x < w; ++x) {
            // Bilinear sampling is used only if neither axis shrinks; otherwise both axes go
            // through the box filter.
            if (sx <= 1 && sy <= 1) {
                out.set(x, y, sample((x + 0.5f) * sx, (y + 0.5f) * sy));
                continue;
            }
            // Box filter over the covered source area.
            float x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            float acc[4] = {0, 0, 0, 0}, wsum = 0;
            for (int yy = int(y0); yy < std::min(height, int(std::ceil(y1))); ++yy) {
                float wy = std::min<float>(y1, yy + 1) - std::max<float>(y0, yy);
                for (int xx = int(x0); xx < std::min(width, int(std::ceil(x1))); ++xx) {
                    // Overlap of source column xx with the covered span. Going from 5 columns to
                    // 2, output 0 covers 0 to 2.5 and takes columns 0 and 1 whole and column 2 at
                    // 0.5.
                    float wx = std::min<float>(x1, xx + 1) - std::max<float>(x0, xx);
                    float wgt = wx * wy;
                    const float* p = at(xx, yy);
                    // Premultiplied averaging keeps transparent pixels from darkening edges.
                    acc[0] += p[0] * p[3] * wgt;
                    acc[1] += p[1] * p[3] * wgt;
                    acc[2] += p[2] * p[3] * wgt;
                    acc[3] += p[3] * wgt;
                    wsum += wgt;
                }
            }
            float a = acc[3] / wsum;
            // Dividing by the summed alpha undoes the premultiplication; with no alpha in the area
            // there is no colour to recover.
            if (acc[3] > 0) out.set(x, y, {acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3], a});
            else out.set(x, y, {0, 0, 0, 0});
        }
    });
    return out;
}

// Clamps before rounding, so overbright values saturate instead of wrapping; 0.5 becomes 128.
static inline std::uint8_t q8(float v) {
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return std::uint8_t(std::lround(v * 255.0f));
}

std::vector<std::uint8_t> Image::to_rgba8() const {
    std::vector<std::uint8_t> out(px.size());
    for (std::size_t i = 0; i < px.size(); ++i) out[i] = q8(px[i]);
    return out;
}

// Drops alpha without compositing, so the stored colour of transparent pixels comes through as it
// is.
std::vector<std::uint8_t> Image::to_rgb8() const {
    std::vector<std::uint8_t> out(std::size_t(width) * height * 3);
    for (std::size_t i = 0, j = 0; i < px.size(); i += 4, j += 3) {
        out[j] = q8(px[i]);
        out[j + 1] = q8(px[i + 1]);
        out[j + 2] = q8(px[i + 2]);
    }
    return out;
}

// data must hold w * h * 4 bytes, top row first.
Image Image::from_rgba8(const std::uint8_t* data, int w, int h) {
    Image img(w, h);
    for (std::size_t i = 0; i < img.px.size(); ++i) img.px[i] = data[i] / 255.0f;
    return img;
}

float Grid::clamped(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return (*this)(x, y);
}

float Grid::sample(float x, float y) const {
    x -= 0.5f;
    y -= 0.5f;
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - x0, fy = y - y0;
    float a = clamped(x0, y0) * (1 - fx) + clamped(x0 + 1, y0) * fx;
    float b = clamped(x0, y0 + 1) * (1 - fx) + clamped(x0 + 1, y0 + 1) * fx;
    return a * (1 - fy) + b * fy;
}

void gaussian_blur(Grid& g, float sigma) {
    // The kernel reaches three sigmas each way: a sigma of 1.5 gives r = 5 and 11 weights.
    int r = std::max(1, int(std::ceil(sigma * 3)));
    std::vector<float> k(2 * r + 1);
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5f * i * i / (sigma * sigma));
    // Makes the weights add up to 1, so a constant grid stays constant although the tails are cut
    // off.
    for (float& v : k) v /= sum;
    // The first pass writes to tmp and the second reads from it, so neither reads cells it has
    // already changed.
    Grid tmp(g.width, g.height);
    parallel_rows(g.height, [&](int y) {
        for (int x = 0; x < g.width; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) acc += k[i + r] * g.clamped(x + i, y);
            tmp(x, y) = acc;
        }
    });
    parallel_rows(g.height, [&](int y) {
        for (int x = 0; x < g.width; ++x) {
            float acc = 0;
            for (int i = -r; i <= r; ++i) acc += k[i + r] * tmp.clamped(x, y + i);
            g(x, y) = acc;
        }
    });
}

// Felzenszwalb & Huttenlocher's linear-time squared distance transform, 1D pass.
static void edt_1d(const float* f, int n, float* d, int* v, float* z) {
    // Each sample q stands for a parabola with its tip at height f[q], and the result is the
    // lowest one at each position. v lists the parabolas on this lower envelope; v[k] is the
    // lowest between z[k] and z[k + 1].
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<float>::infinity();
    z[1] = std::numeric_limits<float>::infinity();
    for (int q = 1; q < n; ++q) {
        float s;
        while (true) {
            // s is where the parabolas of q and v[k] cross. If that is not right of z[k], v[k] is
            // nowhere the lowest, so it is dropped and q is tested against the one before.
            s = ((f[q] + float(q) * q) - (f[v[k]] + float(v[k]) * v[k])) / (2.0f * q - 2.0f * v[k]);
            if (s <= z[k] && k > 0) {
                --k;
                continue;
            }
            if (s <= z[k]) {  // k == 0
                v[0] = q;
                z[0] = -std::numeric_limits<float>::infinity();
                z[1] = std::numeric_limits<float>::infinity();
                k = -1;
            }
            break;
        }
        if (k >= 0) {
            ++k;
            v[k] = q;
            z[k] = s;
            z[k + 1] = std::numeric_limits<float>::infinity();
        } else {
            k = 0;
        }
    }
    // k only moves forward here, which keeps the pass linear. For f = {big, 0, big, big} the
    // output is {1, 0, 1, 4}.
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q) ++k;
        float dq = float(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

Grid distance_transform(const std::vector<std::uint8_t>& inside, int w, int h) {
    // Large but finite, since subtracting two infinities in edt_1d would give NaN. A mask with no
    // inside cell comes out as about 1e6 everywhere.
    const float inf = 1e12f;
    Grid g(w, h);
    for (std::size_t i = 0; i < g.v.size(); ++i) g.v[i] = inside[i] ? 0.0f : inf;
    parallel_rows(w, [&](int x) {  // columns
        // z has one slot more than v, for the infinity that closes the last parabola's range.
        std::vector<float> f(h), d(h), z(h + 1);
        std::vector<int> v(h);
        for (int y = 0; y < h; ++y) f[y] = g(x, y);
        edt_1d(f.data(), h, d.data(), v.data(), z.data());
        for (int y = 0; y < h; ++y) g(x, y) = d[y];
    });
    // Works on the squared column distances and takes the root last. A lone inside cell at (0, 0)
    // leaves 16 at (0, 4), so (3, 4) gets sqrt(9 + 16) = 5.
    parallel_rows(h, [&](int y) {
        std::vector<float> f(w), d(w), z(w + 1);
        std::vector<int> v(w);
        for (int x = 0; x < w; ++x) f[x] = g(x, y);
        edt_1d(f.data(), w, d.data(), v.data(), z.data());
        for (int x = 0; x < w; ++x) g(x, y) = std::sqrt(d[x]);
    });
    return g;
}

}  // namespace artgen
