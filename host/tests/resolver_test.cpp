/*
 * Checks how a request path becomes an asset name, which table entry answers it, and which content
 * type goes with it. FakeTable stands in for the embedded assets: it gives resolve() one callback
 * that looks a path up and one that takes log lines, and records both, so a test can compare the
 * order of the steps. The records pile up over calls, so each Resolve test starts with its own
 * table.
 */
#include "assets/resolver.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace korvane::assets;

namespace {

struct FakeTable {
    // The transparent std::less<> lets count() take the resolver's string_view without building a
    // string first.
    std::set<std::string, std::less<>> paths;
    std::vector<std::string> lookups;
    std::vector<std::string> logs;

    std::string resolve_path(std::string_view url_path) {
        return resolve(
            url_path,
            [this](std::string_view p) {
                // Recorded before the answer is known, so misses show up too.
                lookups.emplace_back(p);
                return paths.count(p) > 0;
            },
            [this](const std::string& line) { logs.push_back(line); });
    }
};

// Keys start with "/", unlike the names in the log lines. "/about.html" and "/docs/index.html" are
// there to be found only through a fallback step.
FakeTable ui_table() {
    return FakeTable{{"/index.html", "/map-assets/regions/shadow-isles.png", "/ranked/clash.svg", "/about.html",
                      "/docs/index.html", "/_app/immutable/entry/start.abc.js"}};
}

}  // namespace

// Trimming comes before decoding: "/%2F" loses its leading "/", and the "/" decoded from "%2F"
// then stays. Decoding first would give "//", trimmed down to nothing and so to "index.html".
TEST(RequestName, TrimsDecodesAndDefaults) {
    struct Case {
        const char* path;
        std::string name;
    } cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/teams/", "teams"},
        {"/teams//", "teams/"},  // only one trailing "/" is removed
        {"/map-assets/regions/shadow%2Disles.png", "map-assets/regions/shadow-isles.png"},
        {"/a%20b", "a b"},
        {"/bad%zzescape%", "bad%zzescape%"},  // escapes that do not decode stay as written
        {"/trailing%4", "trailing%4"},
        {"//double", "/double"},  // only one leading "/" is removed
        {"/nul%00byte", std::string("nul\0byte", 8)},
        {"/%2F", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(request_name(c.path), c.name) << c.path;
}

TEST(Resolve, ExactFilesAndFallbackChain) {
    auto t = ui_table();
    EXPECT_EQ(t.resolve_path("/"), "/index.html");
    // Has to come before the next calls, since "/about" and "/docs/" add fallback lines to the
    // same log.
    EXPECT_TRUE(t.logs.empty());
    EXPECT_EQ(t.resolve_path("/map-assets/regions/shadow%2Disles.png"), "/map-assets/regions/shadow-isles.png");
    EXPECT_EQ(t.resolve_path("/about"), "/about.html");
    EXPECT_EQ(t.resolve_path("/docs/"), "/docs/index.html");
}

TEST(Resolve, ClientRouteFallsBackToIndexAfterThreeLookups) {
    auto t = ui_table();
    EXPECT_EQ(t.resolve_path("/profil"), "/index.html");
    // Three lookups but four candidates: the last one, "/index.html", is returned without asking
    // the table.
    EXPECT_EQ(t.lookups, (std::vector<std::string>{"/profil", "/profil.html", "/profil/index.html"}));
    EXPECT_EQ(t.logs, (std::vector<std::string>{
                          "Asset `profil` not found; fallback to profil.html",
                          "Asset `profil` not found; fallback to profil/index.html",
                          "Asset `profil` not found; fallback to index.html",
                      }));
}

// None of these names is in the table, so each ends at the index page, just as the ordinary client
// route at the end of the list does.
TEST(Resolve, HostilePathsNeverLeaveTheTable) {
    auto t = ui_table();
    const std::string long_path = "/" + std::string(20000, 'a');
    for (const std::string& p :
         {std::string("/../../etc/passwd"), std::string("/%2e%2e/%2e%2e/etc/passwd"), std::string("/nul%00.png"), long_path,
          std::string("/%ff%fe"), std::string("/conquest/demacia")}) {
        EXPECT_EQ(t.resolve_path(p), "/index.html") << p.substr(0, 40);
    }
}

TEST(ContentType, SignatureBeforeExtensionExceptSvg) {
    // The lengths are given because these literals contain NUL bytes; without them the string
    // would end at the first one, here after 8 of 16 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
    const std::string woff("wOFF\0\1\0\0", 8);
    const std::string svg_text = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
    struct Case {
        const char* name;
        std::string bytes;
        const char* type;
    } cases[] = {
        {"map-assets/terrain_z1.jpg", jpeg, "image/jpeg"},
        {"img/region-icons/demacia.png", png, "image/png"},
        {"map-assets/label.woff", woff, "application/font-woff"},
        {"misnamed.jpg", png, "image/png"},  // the bytes win over the name
        {"ranked/clash.svg", svg_text, "image/svg+xml"},
        {"weird.svg", png, "image/svg+xml"},  // svg never sniffs
        {"_app/immutable/entry/start.abc.js", "export {}", "text/javascript"},
        {"module.mjs", "", "text/javascript"},
        {"_app/immutable/assets/0.abc.css", "body{}", "text/css"},
        {"index.html", "<!doctype html>", "text/html"},
        {"_app/version.json", "{}", "application/json"},
        {"x.jsonld", "{}", "application/ld+json"},
        {"notes.txt", "hi", "text/plain"},
        {"data.csv", "a,b", "text/csv"},
        {"favicon.ico", "not-an-icon", "image/vnd.microsoft.icon"},
        {"landmarks/frostguard.obj", "v 0 0 0", "text/html"},  // unknown extension
        {"LICENSE", "text", "application/octet-stream"},       // no "." at all
        {"blob.bin", "\x01\x02", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.name, c.bytes), c.type) << c.name;
}
