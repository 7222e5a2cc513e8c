/*
 * Exposes the icon images linked into the program as read-only views, without copying or decoding
 * them; the length of each view is the distance between its start and end symbols.
 */
#include "config/app_icons.hpp"

extern "C" {
extern const unsigned char korvane_icon_32[], korvane_icon_32_end[];
extern const unsigned char korvane_icon_128[], korvane_icon_128_end[];
extern const unsigned char korvane_icon_256[], korvane_icon_256_end[];
}

namespace korvane::config {

std::vector<std::span<const unsigned char>> app_icon_pngs() {
    auto span = [](const unsigned char* begin, const unsigned char* end) {
        return std::span<const unsigned char>(begin, static_cast<size_t>(end - begin));
    };
    // 128 first: it is the base the taskbar badge is drawn onto.
    return {span(korvane_icon_128, korvane_icon_128_end), span(korvane_icon_256, korvane_icon_256_end),
            span(korvane_icon_32, korvane_icon_32_end)};
}

}  // namespace korvane::config
