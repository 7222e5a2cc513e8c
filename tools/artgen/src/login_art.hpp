#pragma once
#include <cstdint>

#include "image.hpp"

namespace artgen {

constexpr int kLoginArtWidth = 1920, kLoginArtHeight = 1080;
// The world as a wide illustration (login artwork and home hero): the painted
// map cropped to the continents, with a chart's graticule and compass rose.
Image login_art(const Image& world_look, std::uint64_t seed);

// The login page shows the artwork at 35 % brightness and 1.5 saturation, drifting. It loads a
// copy prepared that way, in the width closest to what the window draws, so the page neither
// decodes more pixels than it shows nor runs a filter.
inline constexpr int kLoginBackdropWidths[] = {960, 1280, 1600, 1920};
Image login_backdrop(const Image& art, int width);

}  // namespace artgen
