#pragma once
// The web UI's files, compiled into the executable, with a read-only look-up by path. Files that
// Brotli shrinks are stored as Brotli streams; files it cannot shrink (pictures, fonts) are stored
// as they are and served straight from the executable's read-only data. The table is sorted by
// path at build time, so look-up is a binary search.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane::assets {

struct AssetEntry {
    const char* path;         // "/dir/file.ext"
    uint64_t offset;          // into the blob
    uint64_t stored_size;     // bytes in the blob
    uint64_t original_size;   // bytes of the file
    bool stored_raw = false;  // the file itself rather than a Brotli stream
};

class AssetTable {
public:
    AssetTable(std::span<const AssetEntry> entries, const unsigned char* blob, size_t blob_size);

    // The table compiled into this executable.
    static const AssetTable& embedded();

    // Throws std::runtime_error when the index does not fit the blob or lacks "/index.html";
    // start-up treats that as a fatal context failure.
    void validate() const;

    const AssetEntry* find(std::string_view path) const;
    bool contains(std::string_view path) const { return find(path) != nullptr; }

    // The bytes of an entry stored as it is, in place (they live as long as the table).
    std::string_view raw_bytes(const AssetEntry& entry) const;

    // A copy of the file's bytes, decompressed when stored as a stream; throws std::runtime_error
    // on a corrupt stream.
    std::string decompress(const AssetEntry& entry) const;

    std::span<const AssetEntry> entries() const { return entries_; }

private:
    std::span<const AssetEntry> entries_;
    const unsigned char* blob_;
    size_t blob_size_;
};

}  // namespace korvane::assets
