#pragma once
// The web UI's files, compiled into the executable as Brotli streams, with a read-only look-up by
// path. The table is sorted by path at build time, so look-up is a binary search.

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
    uint64_t stored_size;     // compressed bytes
    uint64_t original_size;   // bytes after decompression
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

    // The decompressed bytes of one entry; throws std::runtime_error on a corrupt stream.
    std::string decompress(const AssetEntry& entry) const;

    std::span<const AssetEntry> entries() const { return entries_; }

private:
    std::span<const AssetEntry> entries_;
    const unsigned char* blob_;
    size_t blob_size_;
};

}  // namespace korvane::assets
