#pragma once
#include <cstdint>

#include "image.hpp"

namespace artgen {

constexpr int kLoginArtWidth = 1920, kLoginArtHeight = 1080;
// The world as a wide illustration (login artwork and home hero): the painted
// map cropped to the continents, with a chart's graticule and compass rose.
Image login_art(const Image& world_look, std::uint64_t seed);

}  // namespace artgen
