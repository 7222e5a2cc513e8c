/*
 * Paints a finished World into a colour image and derives two smaller products from it, height
 * bytes and region masks. For each pixel the region label picks a row of kBiomes, noise fields
 * turn that row into ground colour, and woods, beach, hill shading, border seam and coast ink are
 * laid over it in that order; sea pixels take a separate path driven by the distance to land. The
 * label, height, mountain and distance grids must therefore be complete before painting starts.
 * All randomness comes from the seed and the position, so rows can be painted in parallel with the
 * same result.
 */
#include "terrain.hpp"

#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "parallel.hpp"
#include "rng.hpp"

namespace artgen {

namespace {

// Selects the ground pattern in biome_colour. Some values also act outside that switch: Snow and
// Peaks set their own snow line, and Blossom makes paint_world ask for pink crowns.
enum class Feature {
    None,
    Snow,
    Fields,
    Stone,
    Dunes,
    Blossom,
    Blight,
    Tropics,
    Peaks,
    Jungle,
    City,
    Smog,
    Meadow,
    Mist,
    Corruption
};

// Colours are 0xRRGGBB. a and b are the two ends of a noise blend for open ground, rock covers
// mountains, coast tints beaches and tree is the base colour of crowns. forest is used twice in
// paint_world, as a factor and as a bias on the noise threshold, so raising it both thickens the
// woods and spreads them.
struct Biome {
    std::uint32_t a, b, rock, coast;
    Feature feature;
    float forest;  // share of the land covered by woods
    std::uint32_t tree;
};

// Indexed like kRegions.
const Biome kBiomes[kRegionCount] = {
    {0xe3edf3, 0xaecbe0, 0x74879a, 0xcfe0ea, Feature::Snow, 0.10f, 0x4e6a6a},       // freljord
    {0x86ab5c, 0xb9bd6e, 0x7d7a6a, 0xd9cc97, Feature::Fields, 0.22f, 0x3d6b33},     // demacia
    {0x93473a, 0x5f2b27, 0x4b3532, 0xa77b5c, Feature::Stone, 0.0f, 0x3b2a22},       // noxus
    {0xe3c47c, 0xc79f5c, 0xa67448, 0xf0dca6, Feature::Dunes, 0.0f, 0x6f7d3a},       // shurima
    {0x7fbf68, 0xa5d17c, 0x7c8a78, 0xe6dcae, Feature::Blossom, 0.45f, 0x4f934a},    // ionia
    {0x4b6864, 0x2e4643, 0x3a4441, 0x6b7f79, Feature::Blight, 0.30f, 0x1f2e2c},     // shadow isles
    {0x8fae5b, 0xb7b06f, 0x7b6e5a, 0xecdca8, Feature::Tropics, 0.40f, 0x3f7a38},    // bilgewater
    {0x8f879c, 0x6c6780, 0x5c5668, 0xb4aab8, Feature::Peaks, 0.10f, 0x46604a},      // targon
    {0x3f8c46, 0x2c6a37, 0x55654c, 0xcdd39a, Feature::Jungle, 0.85f, 0x225a2b},     // ixtal
    {0xcaa86c, 0xb08a5c, 0x8a7558, 0xe3cf9c, Feature::City, 0.0f, 0x5d7a40},        // piltover
    {0x5f6d4c, 0x434f3c, 0x3f463a, 0x7d8a66, Feature::Smog, 0.0f, 0x394a2e},        // zaun
    {0x8fcd6c, 0xbadc84, 0x7e9a70, 0xe4e0a8, Feature::Meadow, 0.30f, 0x4f9a48},     // bandle city
    {0x404f46, 0x2b3831, 0x343b37, 0x5d6a61, Feature::Mist, 0.25f, 0x1e2a24},       // camavor
    {0x5c2d7a, 0x3a1b52, 0x2c1640, 0x7a4f8c, Feature::Corruption, 0.0f, 0x2a1238},  // the void
};

Color C(std::uint32_t v) { return hex_color(v); }

Color mul(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Ground colour of region r at one map position, before woods, beach and shading. It depends on
// its arguments alone and not on the label of the pixel, so paint_world can call it for two
// regions at the same spot and mix the results across a border. r indexes kBiomes directly and
// must not be kSea.
Color biome_colour(int r, float x, float y, float h, float mountain, float slope, const Noise& n1, const Noise& n2,
                   const Noise& n3, std::uint64_t seed) {
    const Biome& b = kBiomes[r];
    float v = smoothstep(-0.35f, 0.35f, n1.fbm(x / 70.f, y / 70.f, 4));
    Color c = mix(C(b.a), C(b.b), v);
    float detail = n2.fbm(x / 9.f, y / 9.f, 3);
    c = mul(c, 1.0f + 0.07f * detail);

    switch (b.feature) {
        case Feature::Snow: {
            // Glacier streaks and blue ice hollows.
            float streak = n3.fbm(x / 120.f + n1.fbm(x / 40.f, y / 40.f, 2) * 0.6f, y / 18.f, 3);
            c = mix(c, C(0x9dbdd6), smoothstep(0.15f, 0.5f, streak) * 0.45f);
            break;
        }
        case Feature::Fields: {
            std::uint32_t id;
            // Cells are 16 units wide and 11 tall, which gives oblong plots. The cell id stays the
            // same across a plot: its low byte sets the tone and the bits above pick roughly one
            // plot in five for the darker green.
            float d = n3.cellular(x / 16.f, y / 11.f, &id);
            float tone = float(id & 255) / 255.f;
            Color patch = mix(C(0x9bbb5e), C(0xd0c479), tone);
            if ((id >> 8) % 5 == 0) patch = C(0x6f9a48);
            float field_mask = smoothstep(0.2f, -0.2f, n1.fbm(x / 200.f + 4.f, y / 200.f, 2));
            c = mix(c, patch, 0.55f * field_mask);
            c = mul(c, 1.0f - 0.12f * smoothstep(0.75f, 0.95f, d) * field_mask);
            break;
        }
        case Feature::Stone: {
            float vein = n3.ridged(x / 22.f, y / 22.f, 3);
            c = mul(c, 1.0f - 0.22f * smoothstep(0.55f, 0.9f, vein));
            c = mix(c, C(0xa8684a), 0.25f * smoothstep(0.2f, 0.6f, n3.fbm(x / 150.f, y / 150.f, 3)));
            break;
        }
        case Feature::Dunes: {
            float w = n1.fbm(x / 90.f, y / 90.f, 3) * 14.f;
            // Parallel crests about 35 units apart (5.5 times two pi). The noise is added to the
            // phase, so it bends the crests without changing their strength.
            float s = std::sin((x * 0.55f + y * 0.83f) / 5.5f + w);
            c = mul(c, 1.0f + 0.09f * s);
            c = mix(c, C(0xb88a52), 0.35f * smoothstep(0.25f, 0.55f, n3.fbm(x / 220.f, y / 220.f, 3)));
            break;
        }
        case Feature::Blight: {
            float glow = smoothstep(0.35f, 0.6f, n3.fbm(x / 45.f, y / 45.f, 3));
            c = mix(c, C(0x5fb3a2), 0.4f * glow);
            break;
        }
        case Feature::City: {
            // Streets on a slightly turned grid; blocks with roofs of varying tone.
            float a = 0.35f;
            float u = x * std::cos(a) + y * std::sin(a), w2 = -x * std::sin(a) + y * std::cos(a);
            // The whole part names the block and feeds the hash, so one block keeps one roof
            // colour; the fraction is the place inside the block and decides where the street
            // runs.
            float bu = std::floor(u / 4.f), bw = std::floor(w2 / 3.f);
            std::uint32_t hsh = std::uint32_t(bu * 73856093.f) ^ std::uint32_t(bw * 19349663.f) ^ std::uint32_t(seed);
            hsh = hsh * 2654435761u;
            float fu = u / 4.f - bu, fw = w2 / 3.f - bw;
            // Streets take the first 22 percent of a block one way and 30 percent the other, close
            // to 0.9 units each. When both tested hash bits are zero, about one block in four, the
            // block has no street and its roof fills it.
            bool street = (fu < 0.22f || fw < 0.3f) && ((hsh >> 4) & 3) != 0;
            Color roof = mix(C(0xd9b77a), C(0x8f6a4a), float((hsh >> 12) & 255) / 255.f);
            if ((hsh >> 20) % 9 == 0) roof = C(0x5f86a0);  // blue glass domes
            c = street ? mix(c, C(0x7a664c), 0.6f) : mix(c, roof, 0.6f);
            break;
        }
        case Feature::Smog: {
            float a = 0.2f;
            float u = x * std::cos(a) + y * std::sin(a), w2 = -x * std::sin(a) + y * std::cos(a);
            float fu = u / 4.f - std::floor(u / 4.f), fw = w2 / 3.f - std::floor(w2 / 3.f);
            // Same turned grid idea as the City case, but without a hash, so the streets run
            // through unbroken and all blocks share one colour.
            bool street = fu < 0.25f || fw < 0.3f;
            c = street ? mix(c, C(0x2f3a2a), 0.6f) : mix(c, C(0x6b6f58), 0.3f);
            float chem = smoothstep(0.45f, 0.65f, n3.fbm(x / 25.f, y / 25.f, 3));
            c = mix(c, C(0x9be34d), 0.55f * chem);
            break;
        }
        case Feature::Meadow: {
            float sp = n3.gradient(x / 3.f, y / 3.f);
            if (sp > 0.55f) c = mix(c, C(0xe2b8f2), 0.6f);
            break;
        }
        case Feature::Mist: {
            float m = smoothstep(0.1f, 0.6f, n3.fbm(x / 60.f, y / 60.f, 4));
            c = mix(c, C(0x6f8f84), 0.35f * m);
            break;
        }
        case Feature::Corruption: {
            // Shifts the lookup position by noise before sampling the ridges, so the veins wander.
            // The offset of 9 in the second lookup keeps the x and y shifts from being equal.
            float wx = x + 18.f * n1.fbm(x / 50.f, y / 50.f, 3), wy = y + 18.f * n1.fbm(x / 50.f + 9.f, y / 50.f, 3);
            float vein = n3.ridged(wx / 30.f, wy / 30.f, 4);
            c = mix(c, C(0xc55cf0), 0.75f * smoothstep(0.72f, 0.95f, vein));
            c = mix(c, C(0x1e0c2c), 0.35f * smoothstep(0.2f, 0.6f, n2.fbm(x / 40.f, y / 40.f, 3)));
            break;
        }
        case Feature::Peaks:
        case Feature::Blossom:
        case Feature::Tropics:
        case Feature::Jungle:
        case Feature::None: break;
    }

    // Mountains: bare rock on slopes, snow on the heights.
    float rock = clamp01(mountain * 1.4f) * (0.55f + 0.45f * smoothstep(0.3f, 1.2f, slope));
    // The rock share saturates once mountain reaches about 0.71. Flat ground on a mountain gets
    // 0.55 of it and steep slopes all of it, so plateaus keep some of the ground colour.
    c = mix(c, C(b.rock), rock * 0.85f);
    // Heights where snow begins, in the units of the height grid. Cover grows over the next 8
    // units, and the noise added to h moves the line up and down so it does not follow a contour
    // exactly.
    float snow_line = b.feature == Feature::Snow ? 26.f : (b.feature == Feature::Peaks ? 44.f : 42.f);
    float snow = smoothstep(snow_line, snow_line + 8.f, h + 5.f * n2.fbm(x / 20.f, y / 20.f, 2));
    c = mix(c, C(0xf2f5fa), snow * 0.9f);
    return c;
}

// Trees: small round crowns on a jittered grid, lit from the north-west.
bool tree_at(float x, float y, float density, std::uint64_t seed, Color tree, Color& out, bool blossom) {
    // Each cell holds at most one tree. Its centre keeps at least 0.75 units from the cell edge,
    // so a tree two cells away is at least 5.75 units off, while the largest crown (2.8) plus its
    // shadow offset reaches under 4.5. That is why the 3 by 3 neighbourhood is enough; larger
    // crowns or a smaller cell would cut trees off at cell edges.
    const float cell = 5.0f;
    int cx = int(std::floor(x / cell)), cy = int(std::floor(y / cell));
    bool hit = false;
    float best = 1e9f;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // The hash depends on the cell and the seed, not on the pixel, so every pixel that
            // looks at this cell sees the same tree. Separate bit ranges give its position and
            // radius.
            std::uint32_t h = std::uint32_t(cx + dx) * 0x9E3779B1u ^ std::uint32_t(cy + dy) * 0x85EBCA77u ^ std::uint32_t(seed);
            h ^= h >> 13;
            h *= 0xC2B2AE3Du;
            h ^= h >> 16;
            // The low ten bits act as a draw in [0, 1). As density rises further trees join while
            // those already present stay, so woods thin out smoothly.
            if (float(h & 1023) / 1024.f > density) continue;
            float tx = (cx + dx + 0.15f + 0.7f * float((h >> 10) & 255) / 255.f) * cell;
            float ty = (cy + dy + 0.15f + 0.7f * float((h >> 18) & 255) / 255.f) * cell;
            float r = 1.7f + 1.1f * float((h >> 26) & 63) / 63.f;
            float ddx = x - tx, ddy = y - ty;
            float d = std::sqrt(ddx * ddx + ddy * ddy);
            // Shadow falls south-east (map y grows north, so +x and -y).
            float sd = std::hypot(x - tx - 1.2f, y - ty + 1.2f);
            // Where crowns overlap, the one with the nearest centre wins, whatever the order of
            // the scan.
            if (d < r && d < best) {
                best = d;
                float lit = clamp01(0.5f + 0.5f * (-ddx + ddy) / r);
                Color crown = mul(tree, 0.75f + 0.55f * lit);
                if (blossom && ((h >> 7) & 3) == 0) crown = mix(crown, C(0xf4a8c8), 0.75f);
                out = crown;
                hit = true;
            } else if (!hit && sd < r) {
                // The caller passes the ground colour in out, so shadow darkens the ground even
                // when the function returns false. A crown found later in the scan overwrites the
                // darkened value.
                out = mul(out, 0.72f);
            }
        }
    return hit;
}

}  // namespace

Image paint_world(const World& w, std::uint64_t seed) {
    const int N = w.size;
    Image img(N, N);
    // Each noise field gets its own salt, 11 to 17 here, while build_world uses 1 to 7 with the
    // same scheme. A reused salt would make two patterns line up visibly.
    Noise n1(mix_seed(seed, 11)), n2(mix_seed(seed, 12)), n3(mix_seed(seed, 13)), n4(mix_seed(seed, 14)),
        forest_noise(mix_seed(seed, 15)), sea_noise(mix_seed(seed, 16));
    const std::uint64_t tree_seed = mix_seed(seed, 17);

    parallel_rows(N, [&](int row) {
        for (int col = 0; col < N; ++col) {
            std::size_t idx = std::size_t(row) * N + col;
            float x = map_x(float(col)), y = map_y(float(row));
            Color c;
            int r = w.label[idx];
            // Hill shading from the height map, exaggerated so relief reads from above.
            float hl = w.height.clamped(col - 1, row), hr = w.height.clamped(col + 1, row);
            float hu = w.height.clamped(col, row - 1), hd = w.height.clamped(col, row + 1);
            // Central differences: half the change over two pixels. Rows grow southwards, so gy is
            // positive where the ground rises to the south.
            float gx = (hr - hl) * 0.5f, gy = (hd - hu) * 0.5f;  // per pixel, image axes
            float slope = std::sqrt(gx * gx + gy * gy);
            const float k = 1.9f;
            float nx = -gx * k, ny = -gy * k, nz = 1.0f;
            float nl = std::sqrt(nx * nx + ny * ny + nz * nz);
            const float lx = -0.6f, ly = -0.6f, lz = 0.53f;  // light from the north-west, image axes
            // Dividing by lz makes flat ground come out as exactly 1 and keep its colour. Ground
            // rising by 1 per pixel to the east faces the light: (1.14 + 0.53) / 2.15 / 0.53 is
            // about 1.47, which the clamp holds at 1.45.
            float shade = (nx * lx + ny * ly + nz * lz) / nl / lz;
            shade = std::clamp(shade, 0.35f, 1.45f);

            if (r != kSea) {
                float h = w.height.v[idx];
                c = biome_colour(r, x, y, h, w.mountain.v[idx], slope, n1, n2, n3, seed);
                int s = w.second[idx];
                float sw = w.second_weight[idx];
                // Pixels that build_world turned from sea into land have no second region. Below a
                // weight of 0.02 the mix would hardly show, so the second and costly evaluation is
                // skipped.
                if (s != kSea && sw > 0.02f) {
                    Color o = biome_colour(s, x, y, h, w.mountain.v[idx], slope, n1, n2, n3, seed);
                    c = mix(c, o, sw);
                }
                const Biome& b = kBiomes[r];
                float sea_d = w.sea_distance.v[idx];
                // Woods, except on beaches, bare mountains and snow.
                float density =
                    b.forest * smoothstep(-0.25f, 0.25f, forest_noise.fbm(x / 110.f, y / 110.f, 4) + b.forest - 0.35f);
                // Woods vanish where mountain reaches 0.67, and they fade in between 3 and 8 from
                // the sea, which leaves room for the beach.
                density *= (1.0f - clamp01(w.mountain.v[idx] * 1.5f)) * smoothstep(3.f, 8.f, sea_d);
                if (density > 0.02f) {
                    // Starts as the ground colour because tree_at may darken it for a shadow
                    // without reporting a crown.
                    Color t = c;
                    if (tree_at(x, y, std::min(1.0f, density * 2.4f), tree_seed, C(b.tree), t, b.feature == Feature::Blossom))
                        c = t;
                    else c = t;
                }
                // Beaches and shore rocks.
                float beach = 1.0f - smoothstep(1.0f, 3.5f + 2.0f * n4.fbm(x / 30.f, y / 30.f, 2), sea_d);
                c = mix(c, C(b.coast), beach * 0.8f);
                // Shading comes after the beach so that sand takes relief too, and before the seam
                // and ink so that those lines darken by the same share on lit and shaded slopes.
                c = mul(c, shade);
                // Borders between regions: a thin darker seam.
                float bd = w.border_distance.v[idx];
                c = mul(c, 1.0f - 0.28f * (1.0f - smoothstep(0.5f, 1.8f, bd)));
                // Dark ink along the coast.
                c = mul(c, 1.0f - 0.45f * (1.0f - smoothstep(0.0f, 1.4f, sea_d)));
            } else {
                float d = w.land_distance.v[idx];
                float wob = sea_noise.fbm(x / 140.f, y / 140.f, 4);
                // Low-frequency noise moves the distance before it becomes depth, so the bands of
                // colour do not copy the coastline exactly.
                float depth = smoothstep(0.0f, 130.0f, d + 25.f * wob);
                Color shallow = C(0x3f8a92), mid = C(0x1c4f69), deep = C(0x0f2c44);
                // Two ramps that meet at mid when depth is 0.18, so there is no step; the shallow
                // tone is squeezed into the first 18 percent.
                c = depth < 0.18f ? mix(shallow, mid, depth / 0.18f) : mix(mid, deep, (depth - 0.18f) / 0.82f);
                c = mul(c, 1.0f + 0.06f * n2.fbm(x / 25.f, y / 25.f, 3));
                // Surf right at the shore, then engraved wave lines that echo the coast.
                c = mix(c, C(0x9fd3cc), 0.55f * (1.0f - smoothstep(0.5f, 3.0f, d)));
                float wave_break = smoothstep(-0.15f, 0.25f, n4.fbm(x / 60.f, y / 60.f, 3));
                for (float ring : {11.f, 22.f, 36.f}) {
                    // A line lies where the distance to land is within 0.9 of the ring. Farther
                    // rings are fainter: the factor 1 - ring / 60 is about 0.82 for 11 and 0.4 for
                    // 36.
                    float line = 1.0f - smoothstep(0.0f, 0.9f, std::fabs(d - ring));
                    c = mix(c, C(0x8cc4c4), line * 0.28f * wave_break * (1.0f - ring / 60.f));
                }
                // Pack ice along the frozen north.
                float north = smoothstep(380.f, 480.f, y) * smoothstep(100.f, -100.f, x);
                // The cellular lookup runs only where ice can show: the position mask must be
                // above zero and land closer than 140.
                if (north > 0 && d < 140) {
                    std::uint32_t id;
                    float cd = n3.cellular(x / 14.f, y / 14.f, &id);
                    // Three of the eight values of the low id bits carry a floe, and the cell
                    // distance rounds it off before it meets its neighbours.
                    float floe = ((id & 7) < 3 ? 1.0f : 0.0f) * smoothstep(0.5f, 0.38f, cd) *
                                 (1.0f - smoothstep(20.f, 110.f, d + 30.f * wob));
                    c = mix(c, C(0xcfe3ee), floe * north * 0.85f);
                }
                // The Void bleeds into the southern sea; mist clings to the Shadow Isles.
                float void_d = std::hypot(x - 276.f, y + 560.f);
                // This centre and the next one are fixed map positions that do not follow the
                // World. The second equals the centre of the SHADOW archipelago in world.cpp, so
                // moving that one means changing it here as well.
                c = mix(c, C(0x3a1d52), 0.5f * (1.0f - smoothstep(60.f, 260.f, void_d)));
                float isles_d = std::hypot(x - 770.f, y + 385.f);
                c = mix(c, C(0x2f5552), 0.45f * (1.0f - smoothstep(60.f, 220.f, isles_d)));
            }
            // Painterly variation and an edge that sinks into the dark of the scene.
            c = mul(c, 1.0f + 0.05f * n4.fbm(x / 300.f, y / 300.f, 3));
            // Distance to the nearest image edge as a share of the size. The fade ends at 0.12, so
            // on a 1000 pixel map the outer 120 pixels would be darkened.
            float edge = std::min(std::min(col, N - 1 - col), std::min(row, N - 1 - row)) / float(N);
            c = mix(C(0x0c1a24), c, smoothstep(0.0f, 0.12f, edge));
            // The shader's gain brings 1 / 1.6 back to full white: never paint above it.
            img.set(col, row, {std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f), 1});
        }
    });
    return img;
}

// One byte per cell in the order of the height grid. Heights are clamped to 0..kMaxHeight first,
// so the cast cannot wrap; half of kMaxHeight gives 127.5 and is stored as 128.
std::vector<std::uint8_t> height_bytes(const World& w) {
    std::vector<std::uint8_t> out(w.height.v.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(std::lround(std::clamp(w.height.v[i] / kMaxHeight, 0.0f, 1.0f) * 255.0f));
    return out;
}

// Finds the bounding box of the region, then blurs a 0/1 copy of just that box to soften the edge.
// region indexes kRegions unchecked, so a -1 from region_index must be caught before the call.
Image region_mask(const World& w, int region) {
    const int N = w.size;
    int x0 = N, y0 = N, x1 = -1, y1 = -1;
    for (int row = 0; row < N; ++row)
        for (int col = 0; col < N; ++col)
            if (w.label[std::size_t(row) * N + col] == region) {
                x0 = std::min(x0, col);
                x1 = std::max(x1, col);
                y0 = std::min(y0, row);
                y1 = std::max(y1, row);
            }
    Color tint = hex_color(kRegions[std::size_t(region)].tint, 0.0f);
    // The whole image carries the tint, with alpha 0 outside, so filtering at the soft edge does
    // not blend in a foreign colour.
    Image img(N, N, tint);
    // A region without pixels leaves x1 at -1 and yields a fully transparent mask.
    if (x1 < 0) return img;
    // The margin gives the blur room to fade out before the box ends; the box is then clipped to
    // the image.
    const int pad = 6;
    x0 = std::max(0, x0 - pad);
    y0 = std::max(0, y0 - pad);
    x1 = std::min(N - 1, x1 + pad);
    y1 = std::min(N - 1, y1 + pad);
    Grid g(x1 - x0 + 1, y1 - y0 + 1);
    for (int row = y0; row <= y1; ++row)
        for (int col = x0; col <= x1; ++col) g(col - x0, row - y0) = w.label[std::size_t(row) * N + col] == region ? 1.f : 0.f;
    gaussian_blur(g, 0.8f);
    for (int row = y0; row <= y1; ++row)
        for (int col = x0; col <= x1; ++col) {
            float a = g(col - x0, row - y0);
            // Snaps the tails of the blur, so the inside is fully opaque and faint traces far from
            // the edge are exactly zero.
            img.at(col, row)[3] = a < 0.03f ? 0.0f : (a > 0.97f ? 1.0f : a);
        }
    return img;
}

}  // namespace artgen
