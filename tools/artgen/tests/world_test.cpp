// The world layers as the map code uses them: masks for picking and labels,
// the height map for displacement and landmark placement, the painted terrain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "outputs.hpp"
#include "world.hpp"

using namespace artgen;
using namespace artgen_test;

namespace {

struct Masks {
    std::vector<Raster> m;
    Masks() {
        for (const auto& r : kRegions) m.push_back(png(web(std::string("map-assets/regions/") + r.slug + ".png")));
    }
    int alpha(int region, int col, int row) const { return m[std::size_t(region)].pixel(col, row)[3]; }
};

const Masks& masks() {
    static Masks m;
    return m;
}

// The map code's pixel for a map point: column round(u * w), row round((1 - v) * h), clamped.
std::pair<int, int> pixel_of(float x, float y, int w, int h) {
    float u = x / 2048.f + 0.5f, v = y / 2048.f + 0.5f;
    int col = std::clamp(int(std::lround(u * w)), 0, w - 1), row = std::clamp(int(std::lround((1 - v) * h)), 0, h - 1);
    return {col, row};
}

// Shape pass of the map's picking: among masks with alpha > 50 at the point,
// the region whose table centre is nearest (earlier wins ties).
int pick(float x, float y) {
    int best = -1;
    float best_d = 1e9f;
    for (int r = 0; r < kRegionCount; ++r) {
        const Raster& m = masks().m[std::size_t(r)];
        auto [col, row] = pixel_of(x, y, m.width, m.height);
        if (m.pixel(col, row)[3] <= 50) continue;
        float d = std::hypot(x - kRegions[std::size_t(r)].cx, y - kRegions[std::size_t(r)].cy);
        if (d < best_d) {
            best_d = d;
            best = r;
        }
    }
    return best;
}

}  // namespace

TEST(RegionMasks, SizeChannelsTintAndSoftEdge) {
    for (int r = 0; r < kRegionCount; ++r) {
        SCOPED_TRACE(kRegions[std::size_t(r)].slug);
        const Raster& m = masks().m[std::size_t(r)];
        ASSERT_EQ(m.width, 2048);
        ASSERT_EQ(m.height, 2048);
        ASSERT_EQ(m.channels, 4);
        std::uint32_t tint = kRegions[std::size_t(r)].tint;
        auto [col, row] = pixel_of(kRegions[std::size_t(r)].cx, kRegions[std::size_t(r)].cy, 2048, 2048);
        const std::uint8_t* p = m.pixel(col, row);
        EXPECT_EQ(p[3], 255);
        EXPECT_EQ(p[0], (tint >> 16) & 255);
        EXPECT_EQ(p[1], (tint >> 8) & 255);
        EXPECT_EQ(p[2], tint & 255);
        // The edge is soft but short: partial alpha only right next to the
        // outside, and on average two to four pixels of it across the border.
        std::size_t partial = 0, partial_near_clear = 0, boundary = 0;
        auto a = [&](int x, int y) { return int(m.pixel(std::clamp(x, 0, 2047), std::clamp(y, 0, 2047))[3]); };
        for (int y = 0; y < 2048; ++y)
            for (int x = 0; x < 2048; ++x) {
                int v = a(x, y);
                if (v == 255) {
                    boundary += a(x + 1, y) < 255 || a(x - 1, y) < 255 || a(x, y + 1) < 255 || a(x, y - 1) < 255;
                } else if (v > 0) {
                    ++partial;
                    bool clear = false;
                    for (int dy = -4; dy <= 4 && !clear; ++dy)
                        for (int dx = -4; dx <= 4 && !clear; ++dx) clear = a(x + dx, y + dy) == 0;
                    partial_near_clear += clear;
                }
            }
        ASSERT_GT(boundary, 0u);
        EXPECT_GE(double(partial_near_clear), 0.97 * double(partial));
        EXPECT_GT(double(partial) / double(boundary), 1.5);
        EXPECT_LT(double(partial) / double(boundary), 4.5);
    }
}

TEST(RegionMasks, CentroidNearTableCentreAndPickingFindsEachRegion) {
    for (int r = 0; r < kRegionCount; ++r) {
        const RegionInfo& info = kRegions[std::size_t(r)];
        SCOPED_TRACE(info.slug);
        const Raster& m = masks().m[std::size_t(r)];
        double sx = 0, sy = 0, n = 0;
        for (int row = 0; row < m.height; ++row)
            for (int col = 0; col < m.width; ++col)
                if (m.pixel(col, row)[3] > 25) {
                    sx += col;
                    sy += row;
                    ++n;
                }
        ASSERT_GT(n, 2000);
        double ax = (sx / n / m.width - 0.5) * 2048, ay = (1 - sy / n / m.height - 0.5) * 2048;
        EXPECT_LT(std::hypot(ax - info.cx, ay - info.cy), std::max(25.0, 0.2 * info.pick_radius));
        EXPECT_EQ(pick(info.cx, info.cy), r);
    }
}

TEST(RegionMasks, NeighboursOverlapOnlyInTheSoftEdge) {
    const int N = 2048;
    std::size_t overlap = 0, solid_overlap = 0, covered = 0;
    for (int row = 0; row < N; ++row)
        for (int col = 0; col < N; ++col) {
            int soft = 0, solid = 0;
            for (int r = 0; r < kRegionCount; ++r) {
                int a = masks().alpha(r, col, row);
                soft += a > 25;
                solid += a >= 170;
            }
            covered += soft > 0;
            overlap += soft > 1;
            solid_overlap += solid > 1;
        }
    EXPECT_EQ(solid_overlap, 0u);
    EXPECT_LT(double(overlap), 0.01 * double(covered));
}

TEST(HeightMap, RangeSeaLevelAndMountains) {
    Raster h = jpeg(web("map-assets/depth_z1.jpg"));
    ASSERT_EQ(h.width, 2048);
    ASSERT_EQ(h.height, 2048);
    Raster t = jpeg(web("map-assets/terrain_z1.jpg"));
    ASSERT_EQ(t.width, 2048);
    ASSERT_EQ(t.height, 2048);
    std::vector<int> max_blue(kRegionCount, 0);
    std::size_t sea = 0, sea_high = 0, high = 0, high_bare = 0;
    for (int row = 0; row < 2048; row += 2)
        for (int col = 0; col < 2048; col += 2) {
            int blue = h.pixel(col, row)[2];
            int owner = -1, max_alpha = 0;
            for (int r = 0; r < kRegionCount; ++r) {
                int a = masks().alpha(r, col, row);
                if (a > max_alpha) max_alpha = a, owner = r;
            }
            if (owner < 0) {
                // Open sea (well away from any coast) lies at height 0.
                bool near_land = false;
                for (int r = 0; r < kRegionCount && !near_land; ++r)
                    for (int d = -8; d <= 8 && !near_land; d += 4)
                        near_land = masks().alpha(r, std::clamp(col + d, 0, 2047), row) > 0 ||
                                    masks().alpha(r, col, std::clamp(row + d, 0, 2047)) > 0;
                if (!near_land) {
                    ++sea;
                    sea_high += blue > 3;
                }
                continue;
            }
            if (max_alpha == 255) max_blue[std::size_t(owner)] = std::max(max_blue[std::size_t(owner)], blue);
            if (blue >= 178 && kRegions[std::size_t(owner)].slug != std::string("freljord")) {
                // Above 42 units the painted terrain shows bare rock or snow, not its biome.
                const std::uint8_t* p = t.pixel(col, row);
                int mx = std::max({p[0], p[1], p[2]}), mn = std::min({p[0], p[1], p[2]});
                ++high;
                high_bare += mx > 0 && double(mx - mn) / mx < 0.3;
            }
        }
    EXPECT_GT(sea, 100000u);
    EXPECT_EQ(sea_high, 0u);
    int targon = max_blue[std::size_t(region_index("targon"))];
    EXPECT_GE(targon, 240);
    for (int r = 0; r < kRegionCount; ++r) {
        SCOPED_TRACE(kRegions[std::size_t(r)].slug);
        EXPECT_GT(max_blue[std::size_t(r)], 20);
        EXPECT_LE(max_blue[std::size_t(r)], targon);
    }
    ASSERT_GT(high, 200u);
    EXPECT_GT(double(high_bare), 0.8 * double(high));
}

TEST(Terrain, BiomesAndBrightnessForTheShaderGain) {
    Raster t = jpeg(web("map-assets/terrain_z1.jpg"));
    std::vector<std::array<double, 4>> mean(kRegionCount, {0, 0, 0, 0});
    std::size_t bright = 0, total = 0;
    for (int row = 0; row < 2048; row += 3)
        for (int col = 0; col < 2048; col += 3) {
            const std::uint8_t* p = t.pixel(col, row);
            ++total;
            bright += std::max({p[0], p[1], p[2]}) > 180;  // 180 * 1.6 would clip
            for (int r = 0; r < kRegionCount; ++r)
                if (masks().alpha(r, col, row) == 255) {
                    auto& m = mean[std::size_t(r)];
                    m[0] += p[0], m[1] += p[1], m[2] += p[2], m[3] += 1;
                }
        }
    EXPECT_LT(double(bright), 0.01 * double(total));
    auto rgb = [&](const char* slug) {
        auto m = mean[std::size_t(region_index(slug))];
        return std::array<double, 3>{m[0] / m[3], m[1] / m[3], m[2] / m[3]};
    };
    auto frel = rgb("freljord"), dem = rgb("demacia"), nox = rgb("noxus"), shu = rgb("shurima"), vd = rgb("the-void"),
         ixt = rgb("ixtal");
    EXPECT_GT(frel[2], frel[0]);  // snow and ice: bluish white
    EXPECT_GT(frel[0] + frel[1] + frel[2], shu[0] + shu[1] + shu[2]);
    EXPECT_GT(dem[1], dem[2]);        // green fields
    EXPECT_GT(nox[0], nox[1] * 1.4);  // dark red stone
    EXPECT_GT(shu[0], shu[2] * 1.4);  // sand
    EXPECT_GT(vd[2], vd[1] * 1.3);    // purple corruption
    EXPECT_GT(vd[0], vd[1]);
    EXPECT_GT(ixt[1], ixt[0] * 1.2);  // jungle
}

TEST(MapLayers, SizesAndSeamlessTiling) {
    struct Layer {
        const char* file;
        int w, h;
    };
    for (const Layer& l : {Layer{"fog.jpg", 1024, 1024}, Layer{"fog-mask.jpg", 1536, 1024}, Layer{"clouds.jpg", 512, 512}}) {
        SCOPED_TRACE(l.file);
        Raster r = jpeg(web(std::string("map-assets/") + l.file));
        ASSERT_EQ(r.width, l.w);
        ASSERT_EQ(r.height, l.h);
        // The jump across the wrap-around seam is no larger than between any two
        // neighbouring columns / rows inside the image.
        auto col_diff = [&](int a, int b) {
            double s = 0;
            for (int y = 0; y < r.height; ++y) s += std::abs(int(r.pixel(a, y)[1]) - int(r.pixel(b, y)[1]));
            return s / r.height;
        };
        auto row_diff = [&](int a, int b) {
            double s = 0;
            for (int x = 0; x < r.width; ++x) s += std::abs(int(r.pixel(x, a)[1]) - int(r.pixel(x, b)[1]));
            return s / r.width;
        };
        double inner_c = (col_diff(10, 11) + col_diff(r.width / 2, r.width / 2 + 1)) / 2;
        double inner_r = (row_diff(10, 11) + row_diff(r.height / 2, r.height / 2 + 1)) / 2;
        EXPECT_LT(col_diff(r.width - 1, 0), 2.5 * inner_c + 2.0);
        EXPECT_LT(row_diff(r.height - 1, 0), 2.5 * inner_r + 2.0);
    }
    // Fog sits at the world's rim, not over the middle of the continent.
    Raster m = jpeg(web("map-assets/fog-mask.jpg"));
    EXPECT_GT(m.pixel(10, 512)[1], 200);
    EXPECT_LT(m.pixel(768, 512)[1], 110);
}

// The region table (regions.json) against the masks drawn from it. Every centre lies solidly in
// its own mask, and no table entry takes another region's land: the map's picking (the nearest
// centre among the masks that claim a point, the pick radius only where none does) gives every
// solid pixel of a mask to that mask's region, soft edges of neighbours and large pick circles
// (Freljord's reaches over most of Demacia) notwithstanding.
TEST(RegionTable, CentresInsideTheirMasksAndNoPickAcrossAnotherRegion) {
    for (int r = 0; r < kRegionCount; ++r) {
        const RegionInfo& info = kRegions[std::size_t(r)];
        SCOPED_TRACE(info.slug);
        auto [col, row] = pixel_of(info.cx, info.cy, 2048, 2048);
        EXPECT_GE(masks().alpha(r, col, row), 170);
    }
    // How deep inside its own solid area a pixel lies: the distance to the nearest pixel of the
    // mask below solid (up to `limit`).
    auto depth = [](int r, int col, int row, int limit) {
        for (int d = 1; d <= limit; ++d)
            for (int dy = -d; dy <= d; ++dy)
                for (int dx = -d; dx <= d; ++dx) {
                    if (std::max(std::abs(dx), std::abs(dy)) != d) continue;
                    int c = std::clamp(col + dx, 0, 2047), w = std::clamp(row + dy, 0, 2047);
                    if (masks().alpha(r, c, w) < 170) return d;
                }
        return limit + 1;
    };
    for (int r = 0; r < kRegionCount; ++r) {
        SCOPED_TRACE(kRegions[std::size_t(r)].slug);
        std::size_t solid = 0;
        int deepest = 0;
        for (int row = 0; row < 2048; row += 2)
            for (int col = 0; col < 2048; col += 2) {
                if (masks().alpha(r, col, row) < 170) continue;
                ++solid;
                if (pick(map_x(float(col)), map_y(float(row))) != r) deepest = std::max(deepest, depth(r, col, row, 40));
            }
        EXPECT_GT(solid, 250u);
        // Only the outermost ring of solid pixels may go to a neighbour whose soft edge overlaps it.
        EXPECT_LE(deepest, 3);
    }
}

TEST(RegionTable, LockedSetNamesRegionsOfTheTable) {
    std::vector<std::string> seen;
    for (const char* slug : kLockedRegions) {
        EXPECT_GE(region_index(slug), 0) << slug;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), slug), 0) << slug;
        seen.push_back(slug);
    }
}
