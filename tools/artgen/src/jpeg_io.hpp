#pragma once
#include <cstdint>
#include <vector>

#include "image.hpp"
#include "png_io.hpp"

namespace artgen {

// channels 1 (greyscale) or 3. Baseline, 4:4:4 chroma at quality >= 90.
std::vector<std::uint8_t> encode_jpeg(const std::uint8_t* data, int w, int h, int channels, int quality);
std::vector<std::uint8_t> encode_jpeg(const Image& img, int quality);
// Decodes to RGB (3 channels), also for greyscale files.
Raster decode_jpeg(const std::vector<std::uint8_t>& bytes);

}  // namespace artgen
