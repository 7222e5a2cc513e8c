// Host events ("plugin:event|…"): pages listen through channels; the host and pages emit.

#include "components/support.hpp"

namespace korvane::components {

namespace {

std::string event_arg(const bridge::Args& args) {
    std::string event = args.string("event");
    if (!bridge::EventHub::valid_name(event))
        throw bridge::ArgError{"event", "event names may only hold letters, digits, `-`, `/`, `:` and `_` (1 to 256 characters)"};
    return event;
}

void install(Services& s) {
    s.commands.add("plugin:event|listen", {"event", "target", "handler"}, [&s](Call& c) {
        const std::string event = event_arg(c.args);
        bridge::EventTarget target =
            c.args.has("target") ? bridge::EventTarget::parse(c.args.value("target"), "target") : bridge::EventTarget{};
        const uint64_t channel = c.args.channel("handler");
        if (!c.caller.window) throw std::runtime_error("listening needs a window");
        c.reply->resolve(json(s.events.listen(c.caller.window, event, std::move(target), channel)));
        // Whatever waited for a listener may go now that the page has its listener id.
        for (const auto& notify : s.on_listen) notify(event);
    });
    add_sync(s, "plugin:event|unlisten", {"event", "eventId"}, [&s](Call& c) {
        const std::string event = event_arg(c.args);
        const int64_t id = c.args.integer("eventId");
        // Removing a listener that is already gone is not an error.
        if (id > 0) s.events.unlisten(event, static_cast<uint64_t>(id));
        return json(nullptr);
    });
    add_sync(s, "plugin:event|emit", {"event", "payload"}, [&s](Call& c) {
        const std::string event = event_arg(c.args);
        s.events.emit(event, c.args.value("payload"));
        return json(nullptr);
    });
    add_sync(s, "plugin:event|emit_to", {"target", "event", "payload"}, [&s](Call& c) {
        const std::string event = event_arg(c.args);
        const auto target = bridge::EventTarget::parse(c.args.value("target"), "target");
        s.events.emit_to(target, event, c.args.value("payload"));
        return json(nullptr);
    });
}

}  // namespace

std::unique_ptr<app::Component> make_event_component() { return std::make_unique<SimpleComponent>("event", install); }

}  // namespace korvane::components
