#pragma once
// Answers requests of the app protocol from the asset table. Every request gets an answer: a file
// of the table or, for anything else (client-side routes, missing files, odd paths), index.html.
// Nothing is ever read from the file system.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "assets/asset_table.hpp"

namespace korvane::assets {

// The bytes of one answer. For a file stored as it is they point into the executable's read-only
// data and `owner` is empty; otherwise `owner` holds the decompressed copy they point into.
struct ProtocolBody {
    std::string_view bytes;
    std::shared_ptr<const std::string> owner;
};

struct ProtocolResponse {
    int status = 200;
    std::string content_type;
    ProtocolBody body;
    std::string path;  // the table entry that was served
};

class AppProtocol {
public:
    // `cache_budget` bounds the decompressed bytes kept between requests (0 = no cache). Files
    // stored as they are never need it.
    explicit AppProtocol(const AssetTable& table, size_t cache_budget = 0);

    // Any method is answered like GET.
    ProtocolResponse serve(std::string_view url_path);

    size_t cached_bytes() const;

private:
    std::shared_ptr<const std::string> load(const AssetEntry& entry);

    const AssetTable& table_;
    size_t cache_budget_;
    mutable std::mutex mutex_;
    // Least recently used at the back.
    std::list<std::pair<std::string, std::shared_ptr<const std::string>>> lru_;
    std::unordered_map<std::string, decltype(lru_)::iterator> index_;
    size_t cached_bytes_ = 0;
};

}  // namespace korvane::assets
