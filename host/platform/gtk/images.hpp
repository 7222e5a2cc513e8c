#pragma once
// Image decoding for the host's image commands and the window's badge: PNG through GdkPixbuf,
// within the platform's image limits, and image files read off the main thread.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class Images {
public:
    // Throws PlatformError.
    Image decode(const std::vector<uint8_t>& bytes) const;
    // `done` runs on the main thread.
    void load(const std::string& path, std::function<void(std::optional<Image>, std::string)> done) const;
};

// A pixbuf holding a copy of the image (the caller owns the reference).
GdkPixbuf* pixbuf_from_image(const Image& image);

}  // namespace korvane::platform::gtk
