/*
 * Builds the World grids from a seed. Ellipses placed by hand, with random islets added, compete
 * for each point; the strongest gives the region and its value plus coast noise decides between
 * land and sea. The shapes are first shifted until each region lies near its table centre, then
 * every pixel is labelled and specks are cleaned away. Distance maps are taken from the cleaned
 * labels, and the heights use those distances, so the stages must run in this order. Parallel rows
 * write only their own cells and read data that no longer changes.
 */
#include "world.hpp"

#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "parallel.hpp"
#include "rng.hpp"

namespace artgen {

// Returns the index used for labels and per-region tables, or -1 for an unknown slug, which
// callers must check before indexing.
int region_index(const std::string& slug) {
    for (int i = 0; i < kRegionCount; ++i)
        if (slug == kRegions[std::size_t(i)].slug) return i;
    return -1;
}

namespace {

// The order must match kRegions and kRelief: these values are stored as labels, index both tables,
// and decide which table centre a blob is pulled towards.
enum R { FRELJORD, DEMACIA, NOXUS, SHURIMA, IONIA, SHADOW, BILGE, TARGON, IXTAL, PILTOVER, ZAUN, BANDLE, CAMAVOR, VOID };

// An ellipse in map units, with half-axes rx and ry turned by rot_deg. Several blobs of one region
// form a union, since classify keeps the largest field per region.
struct Blob {
    int region;
    float x, y, rx, ry, rot_deg;
};

// Hand-placed land masses; archipelagos get seeded islets on top.
const Blob kBlobs[] = {
    {FRELJORD, -390, 272, 300, 125, -5}, {FRELJORD, -665, 285, 135, 115, 15}, {FRELJORD, -125, 285, 150, 100, -10},
    {FRELJORD, -420, 375, 200, 75, 5},   {FRELJORD, -560, 165, 90, 60, 0},    {FRELJORD, -250, 185, 120, 60, 0},
    {DEMACIA, -445, 38, 140, 110, 0},    {DEMACIA, -345, -20, 100, 70, -15},  {DEMACIA, -290, 55, 95, 70, 0},
    {FRELJORD, -470, 160, 120, 70, 0},   {NOXUS, -110, 160, 90, 60, 0},       {NOXUS, -230, 70, 95, 70, 0},
    {ZAUN, 205, -165, 35, 40, 0},        {SHURIMA, 185, -215, 60, 50, 0},     {BANDLE, -625, 12, 100, 95, 0},
    {NOXUS, 70, 60, 200, 125, 8},        {NOXUS, -130, 45, 100, 90, 0},       {NOXUS, 190, 120, 95, 80, 0},
    {NOXUS, 50, -25, 120, 60, 0},        {PILTOVER, 200, -48, 85, 52, -8},    {ZAUN, 220, -124, 55, 38, 0},
    {SHURIMA, 20, -385, 250, 165, 0},    {SHURIMA, 150, -240, 115, 80, 0},    {SHURIMA, 175, -195, 45, 45, 0},
    {SHURIMA, -90, -260, 120, 70, 0},    {TARGON, -210, -425, 120, 125, 0},   {IXTAL, 305, -350, 95, 100, 0},
    {CAMAVOR, 420, -400, 88, 78, 0},     {VOID, 280, -520, 150, 80, 0},       {VOID, 150, -570, 90, 55, 0},
    {IONIA, 525, 232, 120, 150, 22},     {IONIA, 600, 320, 70, 60, 0},        {IONIA, 455, 150, 70, 55, 0},
};

// Islets are scattered inside an ellipse of half-axes spread_x and spread_y, with a main radius
// drawn between r_min and r_max.
struct Archipelago {
    int region;
    float x, y, spread_x, spread_y;
    int islands;
    float r_min, r_max;
};
const Archipelago kArchipelagos[] = {
    {BILGE, 515, -173, 80, 65, 9, 22, 48},
    {SHADOW, 770, -385, 85, 70, 10, 18, 46},
    {IONIA, 560, 230, 130, 140, 6, 14, 28},
};

// chain_bias is added to the noise that places mountain ranges, which are complete at 0.45. With a
// bias of 0.25 noise of 0.20 is enough for a full range; with -0.40 noise has to pass 0.45 before
// one even begins.
struct Relief {
    float base, hills, mountains, chain_bias;  // units; chain_bias widens mountain chains
};
const Relief kRelief[kRegionCount] = {
    {14, 8, 38, 0.15f},   // freljord
    {10, 6, 16, -0.10f},  // demacia
    {12, 8, 30, 0.05f},   // noxus
    {7, 5, 12, -0.20f},   // shurima
    {11, 8, 32, 0.00f},   // ionia
    {6, 6, 20, -0.05f},   // shadow isles
    {6, 7, 22, -0.05f},   // bilgewater
    {11, 8, 30, 0.25f},   // targon
    {12, 8, 22, -0.05f},  // ixtal
    {12, 3, 6, -0.40f},   // piltover
    {9, 3, 6, -0.40f},    // zaun
    {10, 7, 14, -0.10f},  // bandle city
    {8, 6, 16, -0.10f},   // camavor
    {9, 7, 26, 0.05f},    // the void
};

// A bell-shaped summit. Its influence falls to about 11 percent at one radius, so a height of 46
// adds about 5 there.
struct Peak {
    float x, y, radius, height;
};
const Peak kPeaks[] = {
    {-201, -424, 70, 46},                                             // Mount Targon
    {-150, -470, 55, 14}, {-260, -380, 50, 12}, {-300, 330, 90, 16},  // Freljord highlands
    {-520, 380, 80, 14},  {560, 250, 60, 12},                         // Ionian spine
    {500, -150, 22, 10},                                              // Bilgewater's volcano
};

// Land bridges that keep the continent in one piece whatever the coast noise does.
struct Bridge {
    float x0, y0, x1, y1, width;
};
const Bridge kBridges[] = {
    {-340, 40, -140, 50, 55},
    {-260, 200, -90, 120, 50},
    {215, -120, 165, -240, 32},
    {-560, 20, -450, 40, 45},
};

// Strength of the nearest bridge: 1 on its centre line, 0 at a distance of width, and never below
// -1. With a width of 55, a point 27.5 away gives 0.5. The two ends of a bridge must differ,
// because the squared length is a divisor.
float bridge_field(float x, float y) {
    float best = -1;
    for (const auto& b : kBridges) {
        float vx = b.x1 - b.x0, vy = b.y1 - b.y0;
        // Position of the closest point along the segment. The clamp stops it at the ends, which
        // rounds them off.
        float t = std::clamp(((x - b.x0) * vx + (y - b.y0) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
        float d = std::hypot(x - b.x0 - t * vx, y - b.y0 - t * vy);
        best = std::max(best, 1.0f - d / b.width);
    }
    return best;
}

// 1 at the centre, 0 on the rim and negative outside. The distance is measured in radii, so
// halfway to the rim gives 0.5 for large and small blobs alike, and a small blob can hold its
// ground beside a large one.
float ellipse_field(const Blob& b, float x, float y) {
    float a = b.rot_deg * 0.0174533f;
    float dx = x - b.x, dy = y - b.y;
    float u = dx * std::cos(a) + dy * std::sin(a);
    float v = -dx * std::sin(a) + dy * std::cos(a);
    return 1.0f - std::sqrt((u * u) / (b.rx * b.rx) + (v * v) / (b.ry * b.ry));
}

}  // namespace

World build_world(std::uint64_t seed) {
    const int N = kWorldSize;
    World w;
    w.label.assign(std::size_t(N) * N, kSea);
    w.second.assign(std::size_t(N) * N, kSea);
    w.second_weight.assign(std::size_t(N) * N, 0.0f);
    w.land_field = Grid(N, N);
    w.height = Grid(N, N);
    w.mountain = Grid(N, N);

    std::vector<Blob> blobs(std::begin(kBlobs), std::end(kBlobs));
    // All islets draw from this one stream in sequence. Adding an island or another draw changes
    // every islet that follows it.
    Rng rng(mix_seed(seed, name_salt("world-islands")));
    for (const auto& a : kArchipelagos) {
        for (int i = 0; i < a.islands; ++i) {
            float ang = float(rng.range(0, 6.2831853));
            // The square root spreads islets evenly over the area: a draw of 0.25 lands at half
            // the spread, and the inner half holds a quarter of the area. Without it they would
            // crowd the centre.
            float dist = float(std::sqrt(rng.uniform()));
            float r = float(rng.range(a.r_min, a.r_max));
            blobs.push_back({a.region, a.x + std::cos(ang) * dist * a.spread_x, a.y + std::sin(ang) * dist * a.spread_y, r,
                             r * float(rng.range(0.6, 1.0)), float(rng.range(0, 180))});
        }
        // The centre itself is always land.
        blobs.push_back({a.region, a.x, a.y, a.r_max * 0.9f, a.r_max * 0.75f, float(rng.range(0, 180))});
    }

    Noise warp_a(mix_seed(seed, 1)), warp_b(mix_seed(seed, 2)), coast(mix_seed(seed, 3)), detail(mix_seed(seed, 4));

    struct Sample {
        int best, second;
        float field, second_weight;
    };
    auto classify = [&](float x, float y, const std::vector<Blob>& bl) {
        // Domain warp: large slow swirls plus a finer layer for ragged borders.
        float qx = x + 55 * warp_a.fbm(x / 330.f, y / 330.f, 4) + 14 * warp_b.fbm(x / 60.f, y / 60.f, 3);
        float qy =
            y + 55 * warp_a.fbm(x / 330.f + 31.7f, y / 330.f - 12.1f, 4) + 14 * warp_b.fbm(x / 60.f - 7.3f, y / 60.f + 3.9f, 3);
        std::array<float, kRegionCount> f;
        // Also a floor: far from a small blob the field would drop far below -10, and such regions
        // then tie at the bottom.
        f.fill(-10.f);
        for (const auto& b : bl) f[std::size_t(b.region)] = std::max(f[std::size_t(b.region)], ellipse_field(b, qx, qy));
        // Finds the two strongest regions in one pass. Comparisons are strict, so a tie keeps the
        // earlier index.
        int best = 0, second = 1;
        if (f[1] > f[0]) std::swap(best, second);
        for (int i = 2; i < kRegionCount; ++i) {
            if (f[std::size_t(i)] > f[std::size_t(best)]) {
                second = best;
                best = i;
            } else if (f[std::size_t(i)] > f[std::size_t(second)]) {
                second = i;
            }
        }
        float cx = x + 40 * detail.fbm(x / 150.f + 3.1f, y / 150.f, 3), cy = y + 40 * detail.fbm(x / 150.f, y / 150.f - 8.7f, 3);
        // Coast noise is added after the winner is known, so it moves the shore but never the
        // border between two regions.
        float field = f[std::size_t(best)] + 0.95f * coast.fbm(cx / 300.f, cy / 300.f, 8, 2.0f, 0.66f);
        // A bridge can only raise the field. It turns sea into land, while the region still comes
        // from the strongest blob. On the centre line it gives 0.6 plus a small noise term,
        // whatever the broad coast noise does there.
        field = std::max(field, 0.6f * bridge_field(qx, qy) + 0.25f * coast.fbm(cx / 60.f, cy / 60.f, 4));
        // Share of the runner-up: 0.5 where both fields are equal, 0.25 at a gap of 0.045 and 0
        // from 0.09 on. Since both sides reach one half at the border, mixed colours and relief
        // meet without a step.
        float sw = 0.5f * (1.0f - smoothstep(0.0f, 0.09f, f[std::size_t(best)] - f[std::size_t(second)]));
        return Sample{best, second, field, sw};
    };

    // Calibrate: nudge each region's shapes until the centroid of its area sits on
    // its table centre (labels are anchored at the centroid).
    std::vector<Blob> placed = blobs;
    for (int iter = 0; iter < 4; ++iter) {
        // Centroids are estimated from every sixth pixel in both directions, about 1/36 of the
        // full work for each round.
        const int step = 6, n = N / step;
        using Acc = std::array<std::array<double, 3>, kRegionCount>;
        // One accumulator per row, so parallel rows need no lock. They are summed afterwards in a
        // fixed order.
        std::vector<Acc> rows(static_cast<std::size_t>(n));
        parallel_rows(n, [&](int ry) {
            auto& a = rows[std::size_t(ry)];
            for (auto& v : a) v = {0, 0, 0};
            for (int rx = 0; rx < n; ++rx) {
                float x = map_x(float(rx * step + 1)), y = map_y(float(ry * step + 1));
                Sample sm = classify(x, y, placed);
                if (sm.field <= 0) continue;
                a[std::size_t(sm.best)][0] += x;
                a[std::size_t(sm.best)][1] += y;
                a[std::size_t(sm.best)][2] += 1;
            }
        });
        for (int r = 0; r < kRegionCount; ++r) {
            double sx = 0, sy = 0, c = 0;
            for (const auto& a : rows) {
                sx += a[std::size_t(r)][0];
                sy += a[std::size_t(r)][1];
                c += a[std::size_t(r)][2];
            }
            // A region with no land in the sample has no centroid; its blobs stay where they are.
            if (c == 0) continue;
            float ex = float(sx / c) - kRegions[std::size_t(r)].cx, ey = float(sy / c) - kRegions[std::size_t(r)].cy;
            for (auto& b : placed)
                if (b.region == r) {
                    // Moves by 80 percent of the error, so a centroid 10 units too far east shifts
                    // its blobs 8 west. Warp, coast noise and neighbours change the area as it
                    // moves, which is why the step is repeated.
                    b.x -= 0.8f * ex;
                    b.y -= 0.8f * ey;
                }
        }
    }

    parallel_rows(N, [&](int row) {
        for (int col = 0; col < N; ++col) {
            Sample sm = classify(map_x(float(col)), map_y(float(row)), placed);
            std::size_t idx = std::size_t(row) * N + col;
            w.land_field.v[idx] = sm.field;
            if (sm.field > 0) {
                // Sea pixels keep kSea in label and second from the initial fill.
                w.label[idx] = std::uint8_t(sm.best);
                w.second[idx] = std::uint8_t(sm.second);
                w.second_weight[idx] = sm.second_weight;
            }
        }
    });

    // Remove specks: single land pixels and one-pixel lakes make ugly masks.
    for (int pass = 0; pass < 2; ++pass) {
        // Votes are read from a snapshot, so the outcome does not depend on the order in which
        // rows run.
        std::vector<std::uint8_t> copy = w.label;
        parallel_rows(N, [&](int row) {
            for (int col = 0; col < N; ++col) {
                int counts_land = 0;
                std::array<int, kRegionCount> votes{};
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        if (!dx && !dy) continue;
                        int xx = std::clamp(col + dx, 0, N - 1), yy = std::clamp(row + dy, 0, N - 1);
                        std::uint8_t l = copy[std::size_t(yy) * N + xx];
                        if (l != kSea) {
                            ++counts_land;
                            ++votes[l];
                        }
                    }
                std::size_t idx = std::size_t(row) * N + col;
                std::uint8_t self = copy[idx];
                // Land with at most 2 land neighbours out of 8 becomes sea, and sea with at least
                // 7 joins the most frequent region around it. land_field is not updated, so label
                // decides what is land from here on.
                if (self != kSea && counts_land <= 2) w.label[idx] = kSea;
                if (self == kSea && counts_land >= 7)
                    w.label[idx] = std::uint8_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
                // A pixel nearly alone inside other regions takes the majority label. It needs 6
                // land neighbours, so it cannot clash with the removal above, which needs 2 or
                // fewer.
                if (self != kSea && votes[self] <= 1 && counts_land >= 6)
                    w.label[idx] = std::uint8_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
            }
        });
    }

    std::vector<std::uint8_t> sea(std::size_t(N) * N), land(std::size_t(N) * N), border(std::size_t(N) * N, 0);
    for (std::size_t i = 0; i < sea.size(); ++i) {
        sea[i] = w.label[i] == kSea;
        land[i] = !sea[i];
    }
    for (int row = 0; row < N; ++row)
        for (int col = 0; col < N; ++col) {
            std::size_t i = std::size_t(row) * N + col;
            if (w.label[i] == kSea) continue;
            // Looking right and down covers each neighbouring pair once and marks both sides. The
            // write into the next row is why this loop is not parallel.
            if (col + 1 < N && w.label[i + 1] != kSea && w.label[i + 1] != w.label[i]) border[i] = border[i + 1] = 1;
            if (row + 1 < N && w.label[i + N] != kSea && w.label[i + N] != w.label[i]) border[i] = border[i + N] = 1;
        }
    w.sea_distance = distance_transform(sea, N, N);
    w.land_distance = distance_transform(land, N, N);
    w.border_distance = distance_transform(border, N, N);

    Noise hills(mix_seed(seed, 5)), chains(mix_seed(seed, 6)), ridges(mix_seed(seed, 7));
    parallel_rows(N, [&](int row) {
        for (int col = 0; col < N; ++col) {
            std::size_t idx = std::size_t(row) * N + col;
            int r = w.label[idx];
            if (r == kSea) continue;
            float x = map_x(float(col)), y = map_y(float(row));
            Relief rel = kRelief[r];
            int s = w.second[idx];
            // Relief is mixed with the same weight as the colours, so heights do not jump at a
            // border. Pixels filled in from sea have no second region and keep their own values.
            if (s != kSea) {
                float t = w.second_weight[idx];
                const Relief& o = kRelief[s];
                rel = {lerp(rel.base, o.base, t), lerp(rel.hills, o.hills, t), lerp(rel.mountains, o.mountains, t),
                       lerp(rel.chain_bias, o.chain_bias, t)};
            }
            float coast_ramp = smoothstep(0.0f, 34.0f, w.sea_distance.v[idx]);
            // Land starts at a quarter of the base height at the shore and reaches the full base
            // at a distance of 34: a base of 14 rises from 3.5 to 14.
            float h = rel.base * (0.25f + 0.75f * coast_ramp);
            h += rel.hills * 0.5f * (1 + hills.fbm(x / 90.f, y / 90.f, 5)) * coast_ramp;
            // Mountain chains: ridged noise where a slow noise says "range here".
            float chain = smoothstep(0.05f, 0.45f, chains.fbm(x / 260.f, y / 260.f, 3) + rel.chain_bias);
            float peaks_h = 0;
            for (const auto& p : kPeaks) {
                float d = std::hypot(x - p.x, y - p.y) / p.radius;
                // Beyond 2.6 radii the exponential is below one millionth, so skipping it leaves
                // no visible edge.
                if (d < 2.6f) {
                    float k = std::exp(-d * d * 2.2f);
                    peaks_h += p.height * k;
                    // Raises the chain factor around a summit, so ridges surround it even where
                    // the noise has placed no range.
                    chain = std::max(chain, std::min(1.0f, k * 1.4f));
                }
            }
            float ridge = ridges.ridged(x / 120.f, y / 120.f, 6);
            // The power above 1 lowers middling ridge values more than high ones, which leaves
            // sharp crests over wide valleys.
            float m = rel.mountains * chain * std::pow(ridge, 1.6f) * coast_ramp;
            h += m + peaks_h * (0.55f + 0.45f * ridge) * coast_ramp;
            w.height.v[idx] = std::clamp(h, 0.0f, kMaxHeight);
            // Mountain share for the painter, which uses it for bare rock and to thin out woods.
            // It reaches 1 at 28 units of mountain and leaves out base and hills, so high but
            // gentle land does not count.
            w.mountain.v[idx] = clamp01((m + peaks_h) / 28.0f);
        }
    });
    return w;
}

}  // namespace artgen
