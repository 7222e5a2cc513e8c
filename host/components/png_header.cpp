#include "components/png_header.hpp"

#include <algorithm>

#include "platform/platform.hpp"

namespace korvane::components {

namespace {

uint32_t big_endian(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | uint32_t(b[at + 3]);
}

}  // namespace

std::optional<PngSize> png_declared_size(std::span<const uint8_t> bytes) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr uint8_t kIhdr[] = {'I', 'H', 'D', 'R'};
    // Signature (8), chunk length (4), chunk type (4), width (4), height (4).
    if (bytes.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return std::nullopt;
    if (big_endian(bytes, 8) != 13 || !std::equal(std::begin(kIhdr), std::end(kIhdr), bytes.begin() + 12)) return std::nullopt;
    return PngSize{big_endian(bytes, 16), big_endian(bytes, 20)};
}

bool png_within_limits(std::span<const uint8_t> bytes) {
    const auto size = png_declared_size(bytes);
    if (!size || size->width == 0 || size->height == 0) return false;
    if (size->width > uint32_t(platform::kMaxImageSide) || size->height > uint32_t(platform::kMaxImageSide)) return false;
    return uint64_t(size->width) * size->height <= uint64_t(platform::kMaxImagePixels);
}

}  // namespace korvane::components
