#pragma once
// The program icon in its sizes (PNG bytes), compiled in from the generated art.

#include <span>
#include <vector>

namespace korvane::config {

std::vector<std::span<const unsigned char>> app_icon_pngs();

}  // namespace korvane::config
