#pragma once
// Host-side objects that pages refer to by resource id (images, updates found by the update
// client). "plugin:resources|close" frees one. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

#include "platform/platform.hpp"

namespace korvane::bridge {

class ResourceTable {
public:
    uint32_t add_image(std::shared_ptr<const platform::Image> image) { return add<const platform::Image>(std::move(image)); }
    std::shared_ptr<const platform::Image> image(uint32_t rid) const { return get<const platform::Image>(rid); }

    // Any other kind of object; ids are shared by all kinds.
    template <class T>
    uint32_t add(std::shared_ptr<T> object) {
        const uint32_t rid = next_++;
        entries_.emplace(rid, Entry{std::type_index(typeid(T)),
                                    std::const_pointer_cast<void>(std::static_pointer_cast<const void>(std::move(object)))});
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

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    std::map<uint32_t, Entry> entries_;
    uint32_t next_ = 1;
};

}  // namespace korvane::bridge
