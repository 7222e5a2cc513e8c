#pragma once
#include <cstdint>
#include <vector>

#include "image.hpp"
#include "world.hpp"

namespace artgen {

// The painted world as it should finally look on screen (the map shader later
// multiplies the stored texture by 1.6, so terrain_z1 stores look / 1.6).
Image paint_world(const World& world, std::uint64_t seed);
constexpr float kTerrainShaderGain = 1.6f;

// Greyscale height map bytes (0..255 == 0..60 units).
std::vector<std::uint8_t> height_bytes(const World& world);
// RGBA mask of one region: alpha covers exactly its area with a soft edge,
// colour is the region's tint.
Image region_mask(const World& world, int region);

}  // namespace artgen
