// Application information ("plugin:app|…").

#include "app/context.hpp"
#include "components/support.hpp"

namespace korvane::components {

namespace {

void install(Services& s) {
    const auto& id = s.context.identity;
    add_sync(s, "plugin:app|version", {}, [v = std::string(id.version)](Call&) { return json(v); });
    add_sync(s, "plugin:app|name", {}, [v = std::string(id.product_name)](Call&) { return json(v); });
    add_sync(s, "plugin:app|identifier", {}, [v = std::string(id.identifier)](Call&) { return json(v); });
    // The host's own runtime version: the web engine it is built on.
    add_sync(s, "plugin:app|runtime_version", {}, [&s](Call&) { return json(s.backend.engine_version()); });
    // Installed through `make install`, not a platform package.
    add_sync(s, "plugin:app|bundle_type", {}, [](Call&) { return json(nullptr); });
    add_sync(s, "plugin:app|supports_multiple_windows", {}, [](Call&) { return json(true); });
    // Application-level events (back button, reopen) do not exist on this desktop: listeners are
    // accepted and simply never called.
    add_sync(s, "plugin:app|register_listener", {"event", "handler"}, [](Call& c) {
        c.args.string("event");
        c.args.channel("handler");
        return json(nullptr);
    });
    add_sync(s, "plugin:app|remove_listener", {"event", "id"}, [](Call& c) {
        c.args.string("event");
        c.args.integer("id");
        return json(nullptr);
    });
}

}  // namespace

std::unique_ptr<app::Component> make_app_component() { return std::make_unique<SimpleComponent>("app", install); }

}  // namespace korvane::components
