#pragma once
// What a PNG file says about itself before any pixel is decoded: its signature and the size its
// header chunk declares. Decoders allocate the whole pixel buffer from that size as soon as they
// have read the header, so a file of a hundred bytes can ask for gigabytes; images are refused from
// these bytes alone, before a decoder sees them.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace korvane::components {

struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size the IHDR chunk declares; nothing when the bytes do not start like a PNG file (signature,
// then a 13-byte IHDR chunk).
std::optional<PngSize> png_declared_size(std::span<const uint8_t> bytes);

// True when the bytes start like a PNG whose declared size is within the host's image limits.
bool png_within_limits(std::span<const uint8_t> bytes);

// The one text every refused or unreadable image gets, whatever the reason (not a PNG, damaged,
// too large, a file that is missing, unreadable or no regular file): a page learns nothing about
// the file system from it.
inline constexpr std::string_view kImageRefused =
    "the image cannot be used: it must be a PNG file of at most 1048576 pixels and 8192 pixels on a side";

}  // namespace korvane::components
