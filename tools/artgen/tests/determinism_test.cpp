// The same seed gives the same bytes, and nothing beyond the listed files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "generate.hpp"
#include "outputs.hpp"
#include "proc.hpp"

using namespace artgen_test;
namespace fs = std::filesystem;

namespace {
// Paths are relative to root with forward slashes on every platform, so they compare equal to the
// generator's own names. The set makes the directory's iteration order irrelevant.
std::set<std::string> listing(const std::string& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
    return out;
}
}  // namespace

// Generates a second time into a scratch folder and compares it with the shared output, which may
// stem from an earlier run.
TEST(Generator, SameSeedSameBytesAndOnlyRequestedFiles) {
    const std::string& first = out_dir();
    artgen::ScratchDir again;
    artgen::generate_all({again.path() + "/web", again.path() + "/host", artgen::kDefaultSeed, {}});
    auto web = artgen::web_files(), host = artgen::host_files();
    // Set equality fails on an extra file as well as on an absent one; the byte comparison below
    // could not notice extras.
    EXPECT_EQ(listing(again.path() + "/web"), std::set<std::string>(web.begin(), web.end()));
    EXPECT_EQ(listing(again.path() + "/host"), std::set<std::string>(host.begin(), host.end()));
    for (const auto& f : web)
        EXPECT_EQ(artgen::read_file(first + "/web/" + f), artgen::read_file(again.path() + "/web/" + f)) << f;
    for (const auto& f : host)
        EXPECT_EQ(artgen::read_file(first + "/host/" + f), artgen::read_file(again.path() + "/host/" + f)) << f;
}

// One seed-dependent picture is enough here: the painted terrain must differ when the seed goes up
// by one.
TEST(Generator, AnotherSeedPaintsAnotherWorld) {
    artgen::ScratchDir other;
    artgen::generate_all({other.path() + "/web", other.path() + "/host", artgen::kDefaultSeed + 1, {}});
    EXPECT_NE(artgen::read_file(out_dir() + "/web/map-assets/terrain_z1.jpg"),
              artgen::read_file(other.path() + "/web/map-assets/terrain_z1.jpg"));
}
