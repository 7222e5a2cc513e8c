#pragma once
// Host-side objects that pages refer to by resource id (images, for now). "plugin:resources|close"
// frees one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/platform.hpp"

namespace korvane::bridge {

class ResourceTable {
public:
    uint32_t add_image(std::shared_ptr<const platform::Image> image);
    std::shared_ptr<const platform::Image> image(uint32_t rid) const;
    bool close(uint32_t rid);
    size_t size() const { return images_.size(); }

private:
    std::map<uint32_t, std::shared_ptr<const platform::Image>> images_;
    uint32_t next_ = 1;
};

}  // namespace korvane::bridge
