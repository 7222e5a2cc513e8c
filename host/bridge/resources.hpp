#pragma once
// Host-side objects that pages refer to by resource id (images, updates found by the update
// client). "plugin:resources|close" frees one. Each object belongs to the page that made it: a
// page holds at most kMaxResourcesPerPage of them, and they are freed when the page goes
// (reload, navigation, a new content process, the window closing). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>

#include "platform/platform.hpp"

namespace korvane::bridge {

inline constexpr size_t kMaxResourcesPerPage = 256;

class ResourceTable {
public:
    // `owner` is the window whose current page made the object (null: the host's own, never
    // counted against a page nor freed with one).
    uint32_t add_image(std::shared_ptr<const platform::Image> image, const platform::Window* owner = nullptr) {
        return add<const platform::Image>(std::move(image), owner);
    }
    std::shared_ptr<const platform::Image> image(uint32_t rid) const { return get<const platform::Image>(rid); }

    // Any other kind of object; ids are shared by all kinds. Throws std::runtime_error when the
    // owner's page already holds the most it may.
    template <class T>
    uint32_t add(std::shared_ptr<T> object, const platform::Window* owner = nullptr) {
        if (owner && owned_by(owner) >= kMaxResourcesPerPage)
            throw std::runtime_error("a page may hold at most " + std::to_string(kMaxResourcesPerPage) +
                                     " host resources; close some first");
        const uint32_t rid = next_++;
        entries_.emplace(rid,
                         Entry{std::type_index(typeid(T)),
                               std::const_pointer_cast<void>(std::static_pointer_cast<const void>(std::move(object))), owner});
        return rid;
    }
    // Null when `rid` is unknown or stands for another kind of object.
    template <class T>
    std::shared_ptr<T> get(uint32_t rid) const {
        auto it = entries_.find(rid);
        if (it == entries_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(it->second.object);
    }

    bool close(uint32_t rid) { return entries_.erase(rid) > 0; }
    size_t size() const { return entries_.size(); }
    size_t owned_by(const platform::Window* owner) const {
        size_t n = 0;
        for (const auto& [rid, e] : entries_) n += e.owner == owner;
        return n;
    }
    // The window's page is gone: everything it made goes with it.
    void forget_window(const platform::Window* window) {
        std::erase_if(entries_, [window](const auto& entry) { return entry.second.owner == window; });
    }

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
        const platform::Window* owner;
    };
    std::map<uint32_t, Entry> entries_;
    uint32_t next_ = 1;
};

}  // namespace korvane::bridge
