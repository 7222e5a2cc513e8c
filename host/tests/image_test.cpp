// Images a page hands the host: the PNG header decides before any decoder allocates pixels, and
// every refusal reads the same.

#include <gtest/gtest.h>

#include "components/png_header.hpp"
#include "fake_host.hpp"

namespace korvane {
namespace {

using bridge::json;
using components::png_declared_size;
using components::png_within_limits;

TEST(PngHeader, DeclaredSizeDecidesWithinTheLimits) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool within;
    };
    auto truncated = testing::png_header(16, 16);
    truncated.resize(20);
    auto wrong_chunk = testing::png_header(16, 16);
    wrong_chunk[12] = 'i';
    auto wrong_length = testing::png_header(16, 16);
    wrong_length[11] = 12;
    const Case cases[] = {
        {testing::png_header(1, 1), true},
        {testing::png_header(1024, 1024), true},
        {testing::png_header(8192, 128), true},
        {testing::png_header(8192, 129), false},
        {testing::png_header(1025, 1024), false},
        {testing::png_header(8193, 1), false},
        {testing::png_header(20000, 20000), false},
        {testing::png_header(60000, 60000), false},
        {testing::png_header(0xffffffffu, 0xffffffffu), false},
        {testing::png_header(0, 16), false},
        {testing::png_header(16, 0), false},
        {truncated, false},
        {wrong_chunk, false},
        {wrong_length, false},
        {{}, false},
        {{'G', 'I', 'F', '8', '9', 'a'}, false},
    };
    for (const auto& c : cases) {
        const auto size = png_declared_size(c.bytes);
        EXPECT_EQ(png_within_limits(c.bytes), c.within)
            << (size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "no size");
    }
    EXPECT_EQ(png_declared_size(testing::png_header(60000, 20000))->width, 60000u);
    EXPECT_EQ(png_declared_size(testing::png_header(60000, 20000))->height, 20000u);
}

// A hundred bytes that declare 20000² or 60000² pixels never reach the decoder, and the answer is
// the same text as for any other image that cannot be used.
TEST(ImageCommands, HugeDeclaredSizesAreRefusedBeforeDecodingWithOneText) {
    testing::FakeHost host("0123456789abcdef0123456789abcdef", "discord-auth");
    auto from_bytes = [&](const std::vector<uint8_t>& bytes) {
        std::string text;
        json message = {{"cmd", "plugin:image|from_bytes"}, {"args", {{"bytes", bytes}}}, {"key", host.dispatcher.invoke_key()}};
        host.dispatcher.dispatch(bridge::Caller{host.main, "main", "app://localhost"}, message.dump(),
                                 [&](bool ok, std::string t) { text = (ok ? "ok " : "") + t; });
        return text;
    };
    const std::string refused(components::kImageRefused);
    auto bomb = testing::png_header(20000, 20000);
    bomb.resize(100, 0);
    EXPECT_EQ(from_bytes(bomb), refused);
    EXPECT_EQ(from_bytes(testing::png_header(60000, 60000)), refused);
    EXPECT_EQ(from_bytes({1, 2, 3}), refused);
    EXPECT_EQ(host.backend.decode_calls, 0);
    EXPECT_EQ(host.resources.size(), 0u);

    // A decoder's own failure (a good header, then nothing) reads the same; a whole image passes.
    auto damaged = testing::png_header(16, 16);
    damaged.resize(24);
    EXPECT_EQ(from_bytes(damaged), refused);
    EXPECT_EQ(host.backend.decode_calls, 1);
    EXPECT_TRUE(from_bytes(testing::png_header(16, 16)).starts_with("ok "));
}

}  // namespace
}  // namespace korvane
