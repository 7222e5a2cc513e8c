#pragma once
#include <cstdint>

#include "image.hpp"

namespace artgen {

// Seamlessly tiling map layers.
Image fog_texture(std::uint64_t seed);       // 1024 x 1024, fog colour
Image fog_mask_texture(std::uint64_t seed);  // 1536 x 1024, fog strength in green
Image cloud_texture(std::uint64_t seed);     // 512 x 512, additive clouds

}  // namespace artgen
