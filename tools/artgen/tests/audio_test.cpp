// The notification clip: MPEG-1 Layer III, 48 kHz, joint stereo, CBR 256 kbit/s,
// 47 frames, no ID3 tag and no Xing/Info frame.
#include <gtest/gtest.h>

#include <string>

#include "outputs.hpp"

using namespace artgen_test;

// Walks the file frame by frame: each header gives the length that leads to the next one, so a
// wrong length lands off a sync word and stops the test.
TEST(NotificationClip, FramesAndFormat) {
    auto b = artgen::read_file(host("notification.mp3"));
    ASSERT_GT(b.size(), 128u);
    EXPECT_NE(std::string(b.begin(), b.begin() + 3), "ID3");
    // An ID3v1 tag fills the last 128 bytes and starts with TAG, hence the size check before this
    // read.
    EXPECT_NE(std::string(b.end() - 128, b.end() - 125), "TAG");
    std::size_t pos = 0;
    int frames = 0;
    while (pos + 4 <= b.size()) {
        const std::uint8_t* h = &b[pos];
        ASSERT_EQ(h[0], 0xFF) << "frame " << frames;
        ASSERT_EQ(h[1] & 0xE0, 0xE0);
        EXPECT_EQ((h[1] >> 3) & 3, 3) << "MPEG-1";
        EXPECT_EQ((h[1] >> 1) & 3, 1) << "Layer III";
        int bitrate_index = h[2] >> 4, rate_index = (h[2] >> 2) & 3, padding = (h[2] >> 1) & 1, mode = h[3] >> 6;
        EXPECT_EQ(bitrate_index, 13) << "256 kbit/s";
        EXPECT_EQ(rate_index, 1) << "48 kHz";
        EXPECT_EQ(mode, 1) << "joint stereo";
        // 144 * 256000 / 48000 is exactly 768, so the assertion below holds only with the padding
        // bit clear.
        std::size_t len = 144 * 256000 / 48000 + std::size_t(padding);
        ASSERT_EQ(len, 768u);
        if (frames == 0) {
            std::string head(b.begin(), b.begin() + std::min<std::size_t>(len, b.size()));
            EXPECT_EQ(head.find("Xing"), std::string::npos);
            EXPECT_EQ(head.find("Info"), std::string::npos);
            EXPECT_EQ(head.find("LAME"), std::string::npos);
        }
        pos += len;
        ++frames;
    }
    // A cut last frame leaves pos past the end, and one to three stray bytes leave it short.
    EXPECT_EQ(pos, b.size());
    EXPECT_EQ(frames, 47);  // 47 * 1152 samples = 1.128 s
    EXPECT_EQ(b.size(), 36096u);
}
