#pragma once
#include <cstdint>
#include <string>

namespace artgen {

constexpr int kFactionArtWidth = 1280, kFactionArtHeight = 720;
// A painted banner scene for one of the eight faction slugs (SVG; the caller
// rasterises it and adds grain).
std::string faction_art_svg(const std::string& slug, std::uint64_t seed);

}  // namespace artgen
