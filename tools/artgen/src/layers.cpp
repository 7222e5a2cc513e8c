/*
 * Makes three opaque noise images: a tiling fog, a grey mask that brightens towards the edges of
 * the map, and tiling clouds. Density is carried by brightness, as alpha is 1 throughout. Each
 * noise field gets its own salt, so fields made from one seed differ.
 */
#include "layers.hpp"

#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "parallel.hpp"
#include "rng.hpp"

namespace artgen {

Image fog_texture(std::uint64_t seed) {
    const int S = 1024, P = 4;  // noise period in lattice cells per tile
    Noise n(mix_seed(seed, name_salt("fog"))), warp(mix_seed(seed, name_salt("fog-warp")));
    Image img(S, S);
    parallel_rows(S, [&](int y) {
        for (int x = 0; x < S; ++x) {
            // u and v run from 0 to 4 over the image, exactly one noise period, so opposite edges
            // match.
            float u = float(x) / S * P, v = float(y) / S * P;
            float wu = u + 0.6f * warp.fbm_periodic(u, v, 3, P, P);
            // The offset reads the warp noise at another place, so the shifts along u and v are
            // not the same.
            float wv = v + 0.6f * warp.fbm_periodic(u + 5.2f * P, v + 1.3f * P, 3, P, P);
            // Wrap the warped coordinate so the tile still repeats.
            wu = std::fmod(wu + 4.0f * P, float(P));
            // Adding 16 first keeps the argument of fmod positive: -0.5 becomes 15.5 and then 3.5.
            wv = std::fmod(wv + 4.0f * P, float(P));
            float f = 0.5f + 0.5f * n.fbm_periodic(wu, wv, 6, P, P, 0.55f);
            float wisp = smoothstep(0.35f, 0.85f, f);
            Color c = mix(hex_color(0x0b1420), hex_color(0x8fa3b8), wisp);
            img.set(x, y, {c.r, c.g, c.b, 1});
        }
    });
    return img;
}

Image fog_mask_texture(std::uint64_t seed) {
    const int W = 1536, H = 1024;
    Noise n(mix_seed(seed, name_salt("fog-mask")));
    Image img(W, H);
    parallel_rows(H, [&](int y) {
        for (int x = 0; x < W; ++x) {
            // The fog plane spans 3072 x 2048 map units over the 2048-unit world.
            float px = (float(x) / W - 0.5f) * 3072.f, py = (0.5f - float(y) / H) * 2048.f;
            // e reaches 1 on a rectangle 1000 units left and right of the centre and 700 above and
            // below it. At px = 900 on the middle row it is 0.9, which makes edge 0.5.
            float e = std::max(std::fabs(px) / 1000.f, std::fabs(py) / 700.f);
            float edge = smoothstep(0.72f, 1.08f, e);
            float patches = 0.5f + 0.5f * n.fbm_periodic(float(x) / W * 6, float(y) / H * 4, 5, 6, 4);
            // The middle stays at 0.2; patches can raise it to 0.48, but only away from the
            // centre, where e exceeds 0.35.
            float g = std::max(edge, 0.2f + 0.28f * smoothstep(0.45f, 0.8f, patches) * smoothstep(0.35f, 0.7f, e));
            g = std::min(1.0f, g + 0.15f * edge * patches);
            img.set(x, y, {g, g, g, 1});
        }
    });
    return img;
}

Image cloud_texture(std::uint64_t seed) {
    const int S = 512, P = 4;
    Noise n(mix_seed(seed, name_salt("clouds"))), d(mix_seed(seed, name_salt("clouds-detail")));
    Image img(S, S);
    parallel_rows(S, [&](int y) {
        for (int x = 0; x < S; ++x) {
            float u = float(x) / S * P, v = float(y) / S * P;
            float base = 0.5f + 0.5f * n.fbm_periodic(u, v, 5, P, P, 0.55f);
            // Doubling the period along with the coordinates gives finer detail that still tiles.
            float fine = d.fbm_periodic(u * 2, v * 2, 4, P * 2, P * 2);
            float c = smoothstep(0.48f, 0.8f, base + 0.12f * fine);
            // Thins the soft rims, as 0.5 drops to about 0.41, while 0 and 1 stay put.
            c = std::pow(c, 1.3f);
            img.set(x, y, {c * 0.92f, c * 0.95f, c, 1});
        }
    });
    return img;
}

}  // namespace artgen
