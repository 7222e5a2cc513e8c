/*
 * Checks the asset table and the protocol that serves it, first against the web UI's build
 * directory and then against small tables packed in the test. The comparisons with the disk need
 * the directory the embedded table was built from. TinyTable writes its files one after another
 * into a blob, compressed or raw, and gives out an AssetTable over it, which AppProtocol then
 * serves. Several tests turn on who holds the bytes of an answer: the table's own data for raw
 * entries, an owner object for decompressed ones.
 */
#include "assets/asset_table.hpp"
#include "assets/app_protocol.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

using namespace korvane::assets;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps line endings untouched on every platform, which a byte comparison needs. A
// file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The embedded table holds exactly the web UI's build output, byte for byte.
TEST(EmbeddedTable, RoundTripsEveryFileOfTheBuildOutput) {
    const fs::path root = KORVANE_UI_BUILD_DIR;
    ASSERT_TRUE(fs::is_directory(root)) << root;
    const auto& table = AssetTable::embedded();
    ASSERT_NO_THROW(table.validate());

    std::map<std::string, fs::path> on_disk;
    // Keys take the form the table looks up: a leading slash, then the relative path with forward
    // slashes, as in "/_app/version.json".
    for (const auto& de : fs::recursive_directory_iterator(root))
        if (de.is_regular_file()) on_disk["/" + fs::relative(de.path(), root).generic_string()] = de.path();

    // The loop below only looks up files that are on disk, so an extra table entry would show up
    // here and nowhere else.
    ASSERT_EQ(table.entries().size(), on_disk.size()) << "stray or missing entries";
    for (const auto& [path, file] : on_disk) {
        const AssetEntry* e = table.find(path);
        ASSERT_NE(e, nullptr) << path;
        EXPECT_EQ(table.decompress(*e), read_file(file)) << path;
    }
}

TEST(EmbeddedTable, ServesRoutesAndFilesThroughTheProtocol) {
    AppProtocol protocol(AssetTable::embedded());
    const std::string index = read_file(fs::path(KORVANE_UI_BUILD_DIR) / "index.html");
    // Client-side routes and paths that match no file get the index page with status 200, even one
    // that looks like a picture.
    for (const char* route : {"/", "", "/profil", "/teams/", "/conquest/demacia", "/missing/image.png"}) {
        auto r = protocol.serve(route);
        EXPECT_EQ(r.status, 200) << route;
        EXPECT_EQ(r.path, "/index.html") << route;
        EXPECT_EQ(r.content_type, "text/html") << route;
        EXPECT_EQ(r.body.bytes, index) << route;
    }
    auto version = protocol.serve("/_app/version.json");
    EXPECT_EQ(version.content_type, "application/json");
    EXPECT_NE(version.body.bytes.find("\"version\""), std::string::npos);
}

// Files stored as they are (pictures and fonts, which Brotli cannot shrink) are served from the
// executable's own read-only data without decoding or copying; text is stored compressed.
TEST(EmbeddedTable, ServesFilesStoredAsTheyAreInPlace) {
    const auto& table = AssetTable::embedded();
    // A budget of 1 MiB leaves room for caching, so the zero at the end shows that raw files
    // bypass the cache, not that the cache was off.
    AppProtocol protocol(table, 1u << 20);
    std::map<std::string, int> raw_by_kind;
    for (const auto& e : table.entries()) {
        const std::string path = e.path;
        const auto ext = fs::path(path).extension().string();
        if (e.stored_raw) {
            ++raw_by_kind[ext];
            auto r = protocol.serve(path);
            EXPECT_TRUE(r.body.owner == nullptr) << path;
            // Equal addresses prove that nothing was copied; equal contents would not.
            EXPECT_EQ(static_cast<const void*>(r.body.bytes.data()), static_cast<const void*>(table.raw_bytes(e).data())) << path;
            EXPECT_EQ(r.body.bytes.size(), e.original_size) << path;
        }
        if ((ext == ".js" || ext == ".css" || ext == ".html") && e.original_size > 1024) EXPECT_FALSE(e.stored_raw) << path;
    }
    // Guards against an empty pass: had the table no raw entries, the loop would have checked
    // nothing. A missing extension reads as 0 here.
    EXPECT_GT(raw_by_kind[".woff2"], 0);
    EXPECT_GT(raw_by_kind[".jpg"], 0);
    EXPECT_EQ(protocol.cached_bytes(), 0u) << "files served in place never enter the cache";
}

namespace {

// A small table built in the test, so cache behaviour does not depend on the UI's files.
struct TinyTable {
    std::string blob;
    std::vector<AssetEntry> entries;
    std::vector<std::string> names;

    explicit TinyTable(const std::vector<std::pair<std::string, std::string>>& files, bool raw = false) {
        for (const auto& [path, data] : files) {
            names.push_back(path);
            if (raw) {
                // The offset is the blob's length before the data is appended, so the entry has to
                // be pushed first. With "<html>" stored raw as the first file, the second starts
                // at offset 6.
                entries.push_back({nullptr, blob.size(), data.size(), data.size(), true});
                blob += data;
                continue;
            }
            size_t cap = BrotliEncoderMaxCompressedSize(data.size()) + 16;
            std::string out(cap, '\0');
            // Goes in as the buffer's capacity and comes back as the compressed length.
            size_t n = cap;
            BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(), reinterpret_cast<const uint8_t*>(data.data()), &n,
                                  reinterpret_cast<uint8_t*>(out.data()));
            entries.push_back({nullptr, blob.size(), n, data.size()});
            blob.append(out.data(), n);
        }
        // Paths are set only once all names are in place: a growing vector moves its strings, and
        // the characters of a short string move along with it, which would leave earlier pointers
        // dangling.
        for (size_t i = 0; i < entries.size(); ++i) entries[i].path = names[i].c_str();
    }
    // The table gets a pointer into blob, and the entries point into names, so the TinyTable has
    // to outlive the table and whatever is served from it.
    AssetTable table() const { return AssetTable(entries, reinterpret_cast<const unsigned char*>(blob.data()), blob.size()); }
};

}  // namespace

TEST(AppProtocolCache, StaysWithinItsBudgetAndServesTheSameBytes) {
    // Unpacked, the two texts take 1200 bytes and cannot both fit the budget of 1000.
    TinyTable tiny({{"/a.txt", std::string(600, 'a')}, {"/b.txt", std::string(600, 'b')}, {"/index.html", "<html>"}});
    AssetTable table = tiny.table();
    ASSERT_NO_THROW(table.validate());
    AppProtocol protocol(table, 1000);
    EXPECT_EQ(protocol.serve("/a.txt").body.bytes, std::string(600, 'a'));
    EXPECT_EQ(protocol.serve("/b.txt").body.bytes, std::string(600, 'b'));
    EXPECT_LE(protocol.cached_bytes(), 1000u);
    // Asks again after the other file went through the cache: kept or unpacked anew, the bytes
    // must be the same.
    EXPECT_EQ(protocol.serve("/a.txt").body.bytes, std::string(600, 'a'));
    EXPECT_LE(protocol.cached_bytes(), 1000u);
}

TEST(AppProtocol, ServesRawEntriesInPlaceAndKeepsDecompressedOnesAlive) {
    TinyTable raw({{"/index.html", "<html>"}, {"/p.png", std::string("\x89PNG\r\n\x1a\n") + std::string(100, 'x')}}, true);
    AssetTable table = raw.table();
    ASSERT_NO_THROW(table.validate());
    AppProtocol protocol(table, 1000);
    auto png = protocol.serve("/p.png");
    EXPECT_EQ(png.content_type, "image/png");
    EXPECT_TRUE(png.body.owner == nullptr);
    EXPECT_EQ(static_cast<const void*>(png.body.bytes.data()), static_cast<const void*>(raw.blob.data() + raw.entries[1].offset));
    EXPECT_EQ(protocol.cached_bytes(), 0u);

    TinyTable packed({{"/a.txt", std::string(600, 'a')}, {"/index.html", "<html>"}});
    AssetTable packed_table = packed.table();
    // With no cache budget, the answer's owner is what has to keep the decompressed bytes.
    AppProtocol uncached(packed_table, 0);
    // The response itself is a temporary that ends with this statement, so the body must stay
    // valid without it.
    ProtocolBody body = uncached.serve("/a.txt").body;
    ASSERT_TRUE(body.owner != nullptr);
    EXPECT_EQ(static_cast<const void*>(body.bytes.data()), static_cast<const void*>(body.owner->data()))
        << "the view points into the copy its owner keeps";
    EXPECT_EQ(body.bytes, std::string(600, 'a'));
}

TEST(AssetTableValidation, RejectsBrokenIndexes) {
    TinyTable no_index({{std::string("/a.txt"), std::string("a")}});
    EXPECT_THROW(no_index.table().validate(), std::runtime_error);

    TinyTable ok({{std::string("/index.html"), std::string("<html>")}});
    // The copied entries still point to the path strings held by ok.
    auto entries = ok.entries;
    entries[0].stored_size = ok.blob.size() + 1;  // runs past the blob
    AssetTable broken(entries, reinterpret_cast<const unsigned char*>(ok.blob.data()), ok.blob.size());
    EXPECT_THROW(broken.validate(), std::runtime_error);

    TinyTable raw({{std::string("/index.html"), std::string("<html>")}}, true);
    auto lying = raw.entries;
    // The stored data is 6 bytes long, so 7 contradicts it.
    lying[0].original_size = 7;  // a raw entry is exactly as long as its file
    AssetTable mismatched(lying, reinterpret_cast<const unsigned char*>(raw.blob.data()), raw.blob.size());
    EXPECT_THROW(mismatched.validate(), std::runtime_error);
}
