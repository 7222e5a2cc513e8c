#pragma once
// Block-compressed copies of the map's textures: BC1 ("DXT1", colour only, half a byte per pixel)
// and BC3 ("DXT5", colour with alpha, one byte per pixel). A software GL driver keeps a texture in
// ordinary memory, where the decoded RGBA8 copy of a JPEG or PNG holds four bytes per pixel.
//
// File layout (little endian): "KBC1" or "KBC3", width, height, level count (u32 each), then every
// mipmap level's blocks, largest first. Levels run down to 1 x 1, each half the size of the one
// before (at least 1); a level of w x h pixels has ceil(w/4) * ceil(h/4) blocks of 8 (BC1) or 16
// (BC3) bytes. Block rows run from the image's bottom row up, the order GL expects uploads in.
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"

namespace artgen {

// One 4 x 4 block of RGB pixels (0..255, row by row) as BC1: two RGB565 end colours with
// colour 0 > colour 1 (the four-colour mode), then sixteen 2-bit palette indices.
std::uint64_t encode_bc1_block(const float rgb[16][3]);

// Sixteen alpha values (0..255) as the alpha half of a BC3 block: two end values, 3-bit indices.
std::uint64_t encode_alpha_block(const float alpha[16]);

enum class BlockFormat { Bc1, Bc3 };

// The whole file for an image, mipmaps included (BC1 ignores alpha).
std::vector<std::uint8_t> encode_block_file(const Image& img, BlockFormat format);

struct BlockLevel {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // decoded, row 0 = the image's top row; alpha 255 for BC1
};

// The block-compressed copy's name next to its image: "a.jpg" -> "a.bc1.bin" (opaque), "a.png" ->
// "a.bc3.bin" (with alpha).
std::string block_file_name(const std::string& image);

// Reads a file written by encode_block_file back into its levels; throws on a malformed file.
std::vector<BlockLevel> decode_block_file(const std::vector<std::uint8_t>& file);

}  // namespace artgen
