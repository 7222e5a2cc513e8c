#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"

namespace artgen {

// The world is a square of 2048 x 2048 map units centred on the origin, x east,
// y north. Map-sized images use one pixel per unit with row 0 at the north edge.
constexpr int kWorldSize = 2048;
constexpr float kMaxHeight = 60.0f;  // height map blue 255 == 60 units
constexpr std::uint8_t kSea = 255;

inline float map_x(float col) { return col + 0.5f - kWorldSize / 2.0f; }
inline float map_y(float row) { return kWorldSize / 2.0f - (row + 0.5f); }
inline float col_of(float x) { return x + kWorldSize / 2.0f - 0.5f; }
inline float row_of(float y) { return kWorldSize / 2.0f - y - 0.5f; }

struct RegionInfo {
    const char* slug;
    const char* name;
    float cx, cy, pick_radius;
    const char* crest_slug;
    std::uint32_t tint;  // the mask's own colour
};

// The table, in the map's order, and the regions closed unless the server says otherwise; both
// come from the region table the web UI and the server read too (regions.json, compiled in).
constexpr int kRegionCount = 14;
constexpr int kLockedCount = 4;
extern const std::array<RegionInfo, kRegionCount> kRegions;
extern const std::array<const char*, kLockedCount> kLockedRegions;
int region_index(const std::string& slug);  // -1 when unknown

// Everything the painters share: which region owns each pixel, heights and the
// distances to the coast.
struct World {
    int size = kWorldSize;
    std::vector<std::uint8_t> label;  // region index or kSea
    Grid height;                      // map units, 0 at sea
    Grid land_field;                  // > 0 on land; grows inland
    Grid sea_distance;                // pixels from a land pixel to the sea (0 at sea)
    Grid land_distance;               // pixels from a sea pixel to land (0 on land)
    Grid border_distance;             // pixels to the nearest border between two regions
    // Soft membership near borders: the runner-up region and its weight (0..0.5).
    std::vector<std::uint8_t> second;
    std::vector<float> second_weight;
    Grid mountain;  // 0..1: how much of the height comes from mountain ranges
    bool is_land(int x, int y) const { return label[std::size_t(y) * size + x] != kSea; }
};

World build_world(std::uint64_t seed);

}  // namespace artgen
