#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"

namespace artgen {

// The program's icon: a gold-rimmed hexagon with a sword over a compass star.
std::string app_icon_svg();
// Windows icon file with the given images (each square; 256 stored as PNG,
// smaller ones as 32-bit DIBs for the widest compatibility).
std::vector<std::uint8_t> encode_ico(const std::vector<Image>& images);
// Apple icon file: PNG entries keyed by size.
std::vector<std::uint8_t> encode_icns(const std::vector<Image>& images);

}  // namespace artgen
