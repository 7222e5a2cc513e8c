// Sizes and channels of every picture that pages request, and the rank
// emblems' rise in splendour.
#include <gtest/gtest.h>

#include <string>

#include "emblems.hpp"
#include "outputs.hpp"
#include "png_io.hpp"
#include "svg.hpp"

using namespace artgen;
using namespace artgen_test;

namespace {
// A path starting with __host__ is looked up in the host folder, any other in the web folder.
struct Expect {
    std::string path;
    int w, h, channels;
};

// Share of pixels, 0 to 1, whose alpha is above 128. It reads the fourth channel, so the raster
// must have four.
double coverage(const Raster& r) {
    double n = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) n += r.pixel(x, y)[3] > 128;
    return n / (double(r.width) * r.height);
}
}  // namespace

TEST(Pictures, SizesAndChannels) {
    std::vector<Expect> table = {
        {"runeterra-map.jpg", 1920, 1080, 3},
        {"login-art/960.jpg", 960, 540, 3},
        {"login-art/1280.jpg", 1280, 720, 3},
        {"login-art/1600.jpg", 1600, 900, 3},
        {"login-art/1920.jpg", 1920, 1080, 3},
        {"map-assets/regions/crests/piltover-zaun.png", 128, 256, 4},
        {"map-assets/regions/crests/camavor.png", 176, 176, 4},
        {"map-assets/regions/crests/the-void.png", 304, 325, 4},
        {"map-assets/regions/crests/bandle-city.png", 138, 143, 4},
        {"map-assets/landmarks/placidium.png", 512, 512, 4},
        {"map-assets/landmarks/mount-targon.png", 512, 512, 4},
        {"map-assets/landmarks/ixaocan.png", 512, 512, 4},
        {"map-assets/landmarks/ixaocan_shadow.png", 512, 512, 4},
    };
    for (const char* c : {"freljord", "demacia", "noxus", "shurima", "ionia", "shadow-isles", "bilgewater", "targon", "ixtal"})
        table.push_back({std::string("map-assets/regions/crests/") + c + ".png", 128, 128, 4});
    for (const char* s : {"freljord", "demacia", "noxus", "shurima", "ionia", "shadow-isles", "bilgewater", "piltover"}) {
        table.push_back({std::string("img/region-icons/") + s + ".png", 256, 256, 4});
        // These two region pictures are PNG files but still have three channels, unlike the other
        // PNGs in the table.
        bool png_art = std::string(s) == "bilgewater" || std::string(s) == "shurima";
        table.push_back({std::string("img/regions/") + s + (png_art ? ".png" : ".jpg"), 1280, 720, 3});
    }
    for (const auto& t : kTiers) table.push_back({std::string("ranked/emblem-") + t.file + ".png", 256, 256, 4});
    for (const char* t : {"frostguard.jpg", "immortal-bastion.jpg", "demacia-city-landmark.jpg", "sun-disc.jpg", "the-void.jpg"})
        table.push_back({std::string("map-assets/landmarks/") + t, 512, 512, 3});
    table.push_back({"__host__icons/32x32.png", 32, 32, 4});
    table.push_back({"__host__icons/128x128.png", 128, 128, 4});
    table.push_back({"__host__icons/128x128@2x.png", 256, 256, 4});

    for (const auto& e : table) {
        SCOPED_TRACE(e.path);
        // rfind with position 0 matches only at the start. The prefix is 8 characters long, so
        // substr(8) leaves a name such as icons/32x32.png.
        bool is_host = e.path.rfind("__host__", 0) == 0;
        std::string path = is_host ? host(e.path.substr(8)) : web(e.path);
        // The extension picks the decoder, so a path ending in anything but .jpg must hold PNG
        // data.
        Raster r = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0 ? jpeg(path) : png(path);
        EXPECT_EQ(r.width, e.w);
        EXPECT_EQ(r.height, e.h);
        EXPECT_EQ(r.channels, e.channels);
        // Landmark PNGs have four channels too but are left out, as the corner and middle rule is
        // not asked of them.
        if (e.channels == 4 && e.path.find("landmarks/") == std::string::npos) {
            // Art on a transparent ground: drawn in the middle, clear in the corner.
            EXPECT_EQ(r.pixel(0, 0)[3], 0);
            // Either sample may be clear, but not both, so art with a hole at its centre still
            // passes. In a 128 x 128 crest the samples are (64, 33) and (64, 64).
            EXPECT_GT(r.pixel(r.width / 2, r.height / 4 + 1)[3] + r.pixel(r.width / 2, r.height / 2)[3], 0);
        }
    }
}

// Relies on kTiers running from the lowest rank to the highest. The last emblem must cover more
// than 1.8 times the area of the first, while a single step may shrink a little: after a coverage
// of 0.30 the next needs more than 0.27.
TEST(Pictures, RankEmblemsGrowInSplendour) {
    std::vector<double> cover;
    for (const auto& t : kTiers) cover.push_back(coverage(png(web(std::string("ranked/emblem-") + t.file + ".png"))));
    EXPECT_GT(cover.back(), 1.8 * cover.front());
    for (std::size_t i = 1; i < cover.size(); ++i) EXPECT_GT(cover[i], 0.9 * cover[i - 1]) << kTiers[i].file;
}

TEST(Pictures, MaskIconsAreSingleColourSvgsThatRender) {
    for (const char* f : {"ranked/clash.svg", "icons/crown.svg", "icons/lock.svg"}) {
        SCOPED_TRACE(f);
        auto bytes = read_file(web(f));
        std::string text(bytes.begin(), bytes.end());
        EXPECT_NE(text.find("viewBox=\"0 0 24 24\""), std::string::npos);
        EXPECT_EQ(text.find("<image"), std::string::npos);
        // Drawn at twice the 24 x 24 view box, so the parser and rasterizer must accept the file
        // and not just the text search above.
        Image img = rasterize_svg(text, 48, 48);
        double ink = 0;
        // Starts at index 3 and steps by 4 to add up alpha alone. Divided by the 2304 pixels this
        // is the mean alpha, which rules out both an almost empty picture and a filled square.
        for (std::size_t i = 3; i < img.px.size(); i += 4) ink += img.px[i];
        EXPECT_GT(ink / (48 * 48), 0.2);  // a solid glyph, usable as a mask
        EXPECT_LT(ink / (48 * 48), 0.8);
    }
}

TEST(ProgramIcons, IcoAndIcnsContainers) {
    auto ico = read_file(host("icons/icon.ico"));
    // A 6-byte header and six 16-byte entries make 102 bytes; a larger file keeps the directory
    // reads below in bounds once the count is known to be 6.
    ASSERT_GT(ico.size(), 6u + 16 * 6);
    EXPECT_EQ(ico[0] | ico[1] << 8, 0);
    // Type 1 marks an icon. ICO numbers are little-endian, low byte first.
    EXPECT_EQ(ico[2] | ico[3] << 8, 1);
    int count = ico[4] | ico[5] << 8;
    ASSERT_EQ(count, 6);
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = &ico[std::size_t(6 + 16 * i)];
        // The width is a single byte, which cannot hold 256, so the format writes 0 for it.
        sizes.push_back(e[0] == 0 ? 256 : e[0]);
        std::uint32_t len = e[8] | e[9] << 8 | e[10] << 16 | std::uint32_t(e[11]) << 24;
        std::uint32_t off = e[12] | e[13] << 8 | e[14] << 16 | std::uint32_t(e[15]) << 24;
        // The offset is widened before the sum, so with a 64-bit size_t a huge offset plus length
        // cannot wrap round and pass.
        EXPECT_LE(std::size_t(off) + len, ico.size());
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 256}));
    auto icns = read_file(host("icons/icon.icns"));
    ASSERT_GT(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    // ICNS lengths are big-endian, and this one counts the whole file, its own 8-byte header
    // included.
    EXPECT_EQ(std::size_t(icns[4] << 24 | icns[5] << 16 | icns[6] << 8 | icns[7]), icns.size());
}
