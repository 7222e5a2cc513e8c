#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"

namespace artgen {

struct Raster {
    int width = 0, height = 0, channels = 0;  // channels: 1, 3 or 4
    std::vector<std::uint8_t> data;
    const std::uint8_t* pixel(int x, int y) const { return &data[(std::size_t(y) * width + x) * channels]; }
};

// Encodes 8-bit pixels (channels 1, 3 or 4) as PNG bytes.
std::vector<std::uint8_t> encode_png(const std::uint8_t* data, int w, int h, int channels);
std::vector<std::uint8_t> encode_png(const Image& img, bool alpha = true);
Raster decode_png(const std::vector<std::uint8_t>& bytes);  // throws on bad data

std::vector<std::uint8_t> read_file(const std::string& path);
// Writes atomically enough for a build step: to a temporary name, then renames.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::string& path, const std::string& text);

}  // namespace artgen
