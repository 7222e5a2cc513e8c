// The block-compressed copies of the map's textures: the encoder on single blocks, and the written
// files against the images the map falls back to (same picture, same orientation, a full mipmap
// chain, alpha kept where the image has one).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "block_texture.hpp"
#include "outputs.hpp"

using namespace artgen;
using namespace artgen_test;

namespace {

std::vector<BlockLevel> one_block(const float rgb[16][3]) {
    std::uint64_t bits = encode_bc1_block(rgb);
    std::vector<std::uint8_t> file = {'K', 'B', 'C', '1', 4, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
    // Level 0 is the block; levels 2 x 2 and 1 x 1 are copies of it (the decoder only reads them).
    for (int l = 0; l < 3; ++l)
        file.insert(file.end(), reinterpret_cast<const std::uint8_t*>(&bits), reinterpret_cast<const std::uint8_t*>(&bits) + 8);
    return decode_block_file(file);
}

// Largest channel difference between the block and its decoded level 0 (file rows run bottom-up).
int worst_error(const float rgb[16][3]) {
    auto levels = one_block(rgb);
    int worst = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(
                worst, std::abs(int(levels[0].rgba[(std::size_t(3 - i / 4) * 4 + i % 4) * 4 + k]) - int(std::lround(rgb[i][k]))));
    return worst;
}

}  // namespace

TEST(Bc1Block, ReproducesTwoColoursExactlyAndGradientsClosely) {
    // Colours that RGB565 holds exactly come back unchanged, whichever of the two comes first.
    float two[16][3];
    for (int i = 0; i < 16; ++i) {
        const float a[3] = {255, 0, 132}, b[3] = {8, 251, 0};
        std::memcpy(two[i], (i * 7) % 3 ? a : b, sizeof two[i]);
    }
    EXPECT_EQ(worst_error(two), 0);

    // A uniform block must not fall into the three-colour mode's black.
    float flat[16][3];
    for (auto& p : flat) p[0] = 90, p[1] = 61, p[2] = 40;
    EXPECT_LE(worst_error(flat), 4);

    // A dark painted-terrain gradient stays within a few levels (the map brightens it by 1.6).
    float ramp[16][3];
    for (int i = 0; i < 16; ++i)
        ramp[i][0] = 40.f + 3.f * float(i), ramp[i][1] = 55.f + 2.f * float(i), ramp[i][2] = 30.f + float(i);
    EXPECT_LE(worst_error(ramp), 6);
}

TEST(AlphaBlock, KeepsTheEndsExactlyAndTheStepsBetweenClose) {
    float alpha[16];
    for (int i = 0; i < 16; ++i) alpha[i] = i < 4 ? 0.f : i < 8 ? 255.f : float(17 * i);
    std::uint64_t bits = encode_alpha_block(alpha);
    EXPECT_EQ(bits & 255, 255u);
    EXPECT_EQ((bits >> 8) & 255, 0u);
    // Decoded through a one-block BC3 file (colour half: one black colour).
    std::vector<std::uint8_t> file = {'K', 'B', 'C', '3', 4, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
    for (int l = 0; l < 3; ++l) {
        file.insert(file.end(), reinterpret_cast<const std::uint8_t*>(&bits), reinterpret_cast<const std::uint8_t*>(&bits) + 8);
        file.insert(file.end(), 8, 0);
    }
    auto levels = decode_block_file(file);
    for (int i = 0; i < 16; ++i) {
        int decoded = levels[0].rgba[(std::size_t(3 - i / 4) * 4 + i % 4) * 4 + 3];
        EXPECT_NEAR(decoded, alpha[i], i < 8 ? 0 : 19) << i;
    }
}

TEST(BlockFiles, MatchTheirImagesWithAFullMipmapChain) {
    struct Layer {
        std::string image;
        int size;
    };
    const std::vector<Layer> layers = {{"terrain_z1.jpg", 2048},
                                       {"fog.jpg", 1024},
                                       {"clouds.jpg", 512},
                                       {"landmarks/frostguard.jpg", 512},
                                       {"landmarks/ixaocan.png", 512},
                                       {"landmarks/mount-targon.png", 512}};
    for (const Layer& l : layers) {
        SCOPED_TRACE(l.image);
        const bool png = l.image.ends_with(".png");
        auto levels = decode_block_file(read_file(web("map-assets/" + block_file_name(l.image))));
        ASSERT_EQ(levels.size(), std::size_t(std::log2(l.size)) + 1);
        for (std::size_t i = 0; i < levels.size(); ++i) {
            EXPECT_EQ(levels[i].width, std::max(1, l.size >> i));
            EXPECT_EQ(levels[i].height, std::max(1, l.size >> i));
        }
        // Same picture the right way up: a flipped or shifted copy of these layers differs by far more.
        Raster j = png ? artgen_test::png(web("map-assets/" + l.image)) : jpeg(web("map-assets/" + l.image));
        ASSERT_EQ(j.width, l.size);
        const int channels = j.channels;
        ASSERT_EQ(channels, png ? 4 : 3);
        const std::size_t pixels = std::size_t(j.width) * std::size_t(j.height);
        double diff[4] = {0, 0, 0, 0}, mean[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < pixels; ++i)
            for (int k = 0; k < channels; ++k) {
                int v = j.data[i * std::size_t(channels) + std::size_t(k)];
                diff[k] += std::abs(int(levels[0].rgba[i * 4 + std::size_t(k)]) - v) / double(pixels);
                mean[k] += v / double(pixels);
            }
        for (int k = 0; k < channels; ++k) EXPECT_LT(diff[k], 3.0) << "channel " << k;
        if (!png) EXPECT_EQ(levels[0].rgba[3], 255);
        // Each level is the mean of the one above: the smallest one keeps the picture's mean colour.
        for (int k = 0; k < channels; ++k) EXPECT_NEAR(levels.back().rgba[std::size_t(k)], mean[k], 4.0) << "channel " << k;
    }
}

TEST(BlockFiles, MalformedFilesAreRejected) {
    auto good = read_file(web("map-assets/clouds.bc1.bin"));
    auto cut = good;
    cut.pop_back();
    EXPECT_THROW(decode_block_file(cut), std::runtime_error);
    auto longer = good;
    longer.push_back(0);
    EXPECT_THROW(decode_block_file(longer), std::runtime_error);
    auto magic = good;
    magic[3] = '2';
    EXPECT_THROW(decode_block_file(magic), std::runtime_error);
}
