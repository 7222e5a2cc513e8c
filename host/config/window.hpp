#pragma once
// The one window the program creates at start.

#include <string_view>

namespace korvane::config {

struct WindowConfig {
    std::string_view label;
    std::string_view title;
    std::string_view content;  // path inside the app protocol
    int width, height;         // logical pixels
    int min_width, min_height;
    bool centered;
    bool decorations;
    bool shadow;
    bool resizable;
    bool visible;
    bool focus;
};

inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .title = "Korvane Zuriduradi",
    .content = "index.html",
    .width = 1600,
    .height = 900,
    .min_width = 1000,
    .min_height = 680,
    .centered = true,
    .decorations = false,  // the web UI draws its own title bar
    .shadow = true,
    .resizable = true,
    .visible = true,
    .focus = true,
};

// The web UI's origin. Everything in local storage is keyed by it, so it is fixed for good.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

}  // namespace korvane::config
