/*
 * Pins down how version strings are parsed and ordered, which decides whether an update is
 * offered. The ordering tests go through cmp(), which parses both texts and returns the
 * sign-carrying result of compare().
 */
#include <gtest/gtest.h>

#include "updater/version.hpp"

namespace korvane::updater {
namespace {

// EXPECT_TRUE records a bad parse without stopping, so the fallback of 99 is there to avoid
// dereferencing an empty optional.
int cmp(const char* a, const char* b) {
    auto x = parse_version(a), y = parse_version(b);
    EXPECT_TRUE(x && y) << a << " / " << b;
    return (x && y) ? compare(*x, *y) : 99;
}

TEST(Version, OrderFollowsSemverPrecedence) {
    // Each is lower than the next (the chain from the semantic-versioning rules, plus our own).
    const char* chain[] = {
        "0.3.9", "0.4.0-alpha", "0.4.0-alpha.1", "0.4.0-alpha.beta", "0.4.0-beta", "0.4.0-beta.2", "0.4.0-beta.11", "0.4.0-rc.1",
        "0.4.0", "0.4.1",       "0.9.0",         "0.10.0",           "1.0.0",      "10.0.0"};
    // Neighbours are compared in both directions, so an order that is right only one way round
    // fails. Text comparison would misplace beta.11 before beta.2.
    for (size_t i = 0; i + 1 < std::size(chain); ++i) {
        EXPECT_LT(cmp(chain[i], chain[i + 1]), 0) << chain[i] << " < " << chain[i + 1];
        EXPECT_GT(cmp(chain[i + 1], chain[i]), 0) << chain[i + 1] << " > " << chain[i];
    }
}

TEST(Version, EqualVersionsAndBuildMetadataAreNotNewer) {
    EXPECT_EQ(cmp("0.4.0", "0.4.0"), 0);
    EXPECT_EQ(cmp("0.4.0+build.7", "0.4.0"), 0);
    EXPECT_EQ(cmp("0.4.0-rc.1+a", "0.4.0-rc.1+b"), 0);
}

TEST(Version, ParsesParts) {
    auto v = parse_version("12.0.345-rc.1+sha.5114f85");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 12u);
    EXPECT_EQ(v->minor, 0u);
    EXPECT_EQ(v->patch, 345u);
    EXPECT_EQ(v->pre, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "sha.5114f85");
}

TEST(Version, RejectsWhatIsNotASemanticVersion) {
    // The last entry exceeds the 64-bit maximum of 18446744073709551615, so overflow has to be
    // rejected, not wrapped.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+",
                            "1.0.0+a+b", "a.b.c", " 1.0.0", "1.0.0 ", "1.0.0-ä", "-1.0.0", "1.0.x", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_version(bad)) << '"' << bad << '"';
}

}  // namespace
}  // namespace korvane::updater
