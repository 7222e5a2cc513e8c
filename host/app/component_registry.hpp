#pragma once
// Host components: small units that each serve one concern (sound, single instance, links,
// updates, process control, deep links, the program's own commands). They are registered in one
// fixed order, assembled in that order (each registers its commands and state) and started in
// that order before the main window exists.

#include <memory>
#include <string_view>
#include <vector>

namespace korvane::components {
struct Services;
}

namespace korvane::app {

struct AppContext;

class Component {
public:
    virtual ~Component() = default;
    virtual std::string_view name() const = 0;
    // Registers the component's commands and state.
    virtual void install(components::Services&) {}
    // Runs inside the event loop, before any window exists.
    virtual void start(components::Services&) {}
};

class ComponentRegistry {
public:
    void add(std::unique_ptr<Component> component) { components_.push_back(std::move(component)); }
    void install_all(components::Services& services) {
        for (auto& c : components_) c->install(services);
    }
    void start_all(components::Services& services) {
        for (auto& c : components_) c->start(services);
    }
    const std::vector<std::unique_ptr<Component>>& all() const { return components_; }

private:
    std::vector<std::unique_ptr<Component>> components_;
};

// The one place that fixes the order of the components.
void register_components(ComponentRegistry& registry);

}  // namespace korvane::app
