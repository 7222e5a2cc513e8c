#pragma once
// Host components: small units that each serve one concern (sound, single instance, links,
// updates, process control, deep links, the program's own commands). They are registered in one
// fixed order and started in that order before the main window exists.

#include <memory>
#include <string_view>
#include <vector>

namespace korvane::app {

struct AppContext;

class Component {
public:
    virtual ~Component() = default;
    virtual std::string_view name() const = 0;
    // Runs inside the event loop, before any window exists.
    virtual void start(const AppContext&) {}
};

class ComponentRegistry {
public:
    void add(std::unique_ptr<Component> component) { components_.push_back(std::move(component)); }
    void start_all(const AppContext& ctx) {
        for (auto& c : components_) c->start(ctx);
    }
    const std::vector<std::unique_ptr<Component>>& all() const { return components_; }

private:
    std::vector<std::unique_ptr<Component>> components_;
};

// The one place that fixes the order of the components.
void register_components(ComponentRegistry& registry);

}  // namespace korvane::app
