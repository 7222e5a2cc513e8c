/*
 * Resolves a request path to a table entry and answers with its raw bytes in place or with a
 * decompressed copy from load. The copies sit in a least-recently-used cache: lru_ orders them,
 * index_ finds their list nodes, cached_bytes_ is their total size, and mutex_ guards all three.
 */
#include "assets/app_protocol.hpp"

#include "assets/resolver.hpp"
#include "support/log.hpp"

namespace korvane::assets {

AppProtocol::AppProtocol(const AssetTable& table, size_t cache_budget) : table_(table), cache_budget_(cache_budget) {}

size_t AppProtocol::cached_bytes() const {
    std::lock_guard lock(mutex_);
    return cached_bytes_;
}

std::shared_ptr<const std::string> AppProtocol::load(const AssetEntry& entry) {
    const std::string key(entry.path);
    if (cache_budget_ > 0) {
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(key); it != index_.end()) {
            // splice moves the node without copying it, so the iterator in index_ stays valid.
            lru_.splice(lru_.begin(), lru_, it->second);
            return it->second->second;
        }
    }
    // Runs outside the lock so that other requests need not wait. Two threads may unpack the same
    // file; the later one finds the key taken and returns its own copy uncached.
    auto bytes = std::make_shared<const std::string>(table_.decompress(entry));
    if (cache_budget_ > 0 && bytes->size() <= cache_budget_) {
        std::lock_guard lock(mutex_);
        if (!index_.count(key)) {
            lru_.emplace_front(key, bytes);
            index_[key] = lru_.begin();
            cached_bytes_ += bytes->size();
            // With a budget of 4 MiB, 3 held and 2 added make 5, so files go from the back until
            // at most 4 remain. The new one stays because it fits alone, and answers still using
            // an evicted file keep it alive through their shared_ptr.
            while (cached_bytes_ > cache_budget_) {
                auto& victim = lru_.back();
                cached_bytes_ -= victim.second->size();
                index_.erase(victim.first);
                lru_.pop_back();
            }
        }
    }
    return bytes;
}

ProtocolResponse AppProtocol::serve(std::string_view url_path) {
    const std::string path = resolve(
        url_path, [this](std::string_view p) { return table_.contains(p); }, [](const std::string& line) { log::debug(line); });
    ProtocolResponse response;
    response.path = path;
    const AssetEntry* entry = table_.find(path);
    if (!entry) {
        // Only possible with a table that lacks index.html, which start-up refuses.
        response.status = 404;
        response.content_type = "text/plain";
        return response;
    }
    if (entry->stored_raw) {
        // Served in place: nothing is decoded and nothing is copied.
        response.body.bytes = table_.raw_bytes(*entry);
    } else {
        try {
            response.body.owner = load(*entry);
        } catch (const std::exception& ex) {
            log::error(ex.what());
            response.status = 500;
            response.content_type = "text/plain";
            return response;
        }
        response.body.bytes = *response.body.owner;
    }
    response.content_type = std::string(content_type_for(path, response.body.bytes));
    return response;
}

}  // namespace korvane::assets
