/*
 * Computes repeatable noise by hashing integer lattice coordinates with a seed. The fractal sums
 * are layers of gradient(), while cellular() takes its points straight from the hash. Wrapping the
 * coordinates before they are hashed is what makes a texture tile. The methods change no state, so
 * threads may share one Noise.
 */
#include "noise.hpp"

#include <cmath>

#include "rng.hpp"

namespace artgen {

Noise::Noise(std::uint64_t seed) : seed_(std::uint32_t(mix_seed(seed, 77) & 0xffffffffu)) {}

std::uint32_t Noise::hash(int x, int y) const {
    std::uint32_t h = seed_ ^ (std::uint32_t(x) * 0x8da6b343u) ^ (std::uint32_t(y) * 0xd8163841u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

namespace {
// 256 unit vectors at even angles. The half step starts them at about 0.7 degrees, so none lies
// exactly on an axis.
struct GradientTable {
    float v[256][2];
    GradientTable() {
        for (int i = 0; i < 256; ++i) {
            double a = (i + 0.5) * 6.283185307179586 / 256.0;
            v[i][0] = float(std::cos(a));
            v[i][1] = float(std::sin(a));
        }
    }
};
// Filled during static initialisation, so gradient() must not be called from a static initialiser
// in another source file.
const GradientTable kTable;
const auto& kGradients = kTable.v;
}  // namespace

static inline int wrap(int v, int p) {
    if (p <= 0) return v;
    // The remainder takes the sign of v, so negatives need the correction below: wrap(-1, 8) gives
    // 7.
    v %= p;
    return v < 0 ? v + p : v;
}

float Noise::gradient(float x, float y, int px, int py) const {
    float fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    auto g = [&](int cx, int cy, float dx, float dy) {
        std::uint32_t h = hash(wrap(cx, px), wrap(cy, py));
        const float* v = kGradients[h & 255];
        return v[0] * dx + v[1] * dy;
    };
    float n00 = g(ix, iy, tx, ty);
    float n10 = g(ix + 1, iy, tx - 1, ty);
    float n01 = g(ix, iy + 1, tx, ty - 1);
    float n11 = g(ix + 1, iy + 1, tx - 1, ty - 1);
    float ux = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    float uy = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    // At a cell centre the four raw products are at most about 0.707 each; the factor brings that
    // peak to about 1. At lattice points the result is 0.
    return 1.414f * lerp(lerp(n00, n10, ux), lerp(n01, n11, ux), uy);
}

float Noise::fbm(float x, float y, int octaves, float lac, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * gradient(x, y);
        norm += amp;
        // Rotate a little each octave so lattice artefacts do not line up.
        float nx = (x * 0.8f - y * 0.6f) * lac + 17.3f;
        float ny = (x * 0.6f + y * 0.8f) * lac - 9.1f;
        x = nx;
        y = ny;
        amp *= gain;
    }
    // Dividing by the summed amplitudes keeps the range: three octaves at gain 0.5 divide by 1.75.
    // octaves must be at least 1.
    return sum / norm;
}

float Noise::fbm_periodic(float x, float y, int octaves, int px, int py, float gain) const {
    float sum = 0, amp = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += amp * gradient(x, y, px, py);
        norm += amp;
        x *= 2;
        y *= 2;
        // The period doubles with the coordinates, so each octave repeats over the same input
        // span: 4 cells become 8 of half the size. There is no rotation here, as it would break
        // the tiling.
        px *= 2;
        py *= 2;
        amp *= gain;
    }
    return sum / norm;
}

float Noise::ridged(float x, float y, int octaves) const {
    float sum = 0, amp = 0.5f, weight = 1, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        float n = 1.0f - std::fabs(gradient(x, y));
        n *= n;
        n *= weight;
        // A low value damps the next octave, so detail gathers on crests: n = 0.25 passes on 0.5,
        // and 0.5 or more passes on 1.
        weight = clamp01(n * 2);
        sum += n * amp;
        norm += amp;
        float nx = (x * 0.8f - y * 0.6f) * 2.03f + 5.7f;
        float ny = (x * 0.6f + y * 0.8f) * 2.03f + 1.3f;
        x = nx;
        y = ny;
        amp *= 0.5f;
    }
    return sum / norm;
}

float Noise::cellular(float x, float y, std::uint32_t* cell_id, int period) const {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float best = 1e9f;
    std::uint32_t best_id = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            std::uint32_t h = hash(wrap(cx, period), wrap(cy, period));
            // The low and high halves of one hash place the point within its cell, in [0, 1) on
            // both axes.
            float jx = float(h & 0xffff) / 65536.0f;
            float jy = float(h >> 16) / 65536.0f;
            float ddx = cx + jx - x, ddy = cy + jy - y;
            float d = ddx * ddx + ddy * ddy;
            if (d < best) {
                best = d;
                // The id comes from wrapped coordinates, so a cell cut by the tile edge has the
                // same id on both sides.
                best_id = h;
            }
        }
    if (cell_id) *cell_id = best_id;
    return std::sqrt(best);
}

}  // namespace artgen
