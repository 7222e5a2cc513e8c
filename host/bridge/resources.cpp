#include "bridge/resources.hpp"

namespace korvane::bridge {

uint32_t ResourceTable::add_image(std::shared_ptr<const platform::Image> image) {
    const uint32_t rid = next_++;
    images_.emplace(rid, std::move(image));
    return rid;
}

std::shared_ptr<const platform::Image> ResourceTable::image(uint32_t rid) const {
    auto it = images_.find(rid);
    return it == images_.end() ? nullptr : it->second;
}

bool ResourceTable::close(uint32_t rid) { return images_.erase(rid) > 0; }

}  // namespace korvane::bridge
