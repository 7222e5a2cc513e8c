/*
 * Keeps the list of page listeners and sends events to them. An entry ties an event name and a
 * target to a window and a channel; emit and emit_to pick entries from a copy of the list, and a
 * match goes to its window's channel as JSON text. The window pointers are not owned, so
 * forget_window has to run before a window is destroyed.
 */
#include "bridge/events.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/platform.hpp"

namespace korvane::bridge {

// The string "main" and {"kind": "Window", "label": "main"} give the same target, since the kind
// is not kept. "Any" and "App" ignore a label. An unknown kind, or a labelled kind without a
// string label, is an argument error.
EventTarget EventTarget::parse(const json& value, std::string_view arg) {
    if (value.is_string()) return EventTarget{false, value.get<std::string>()};
    if (value.is_object()) {
        auto kind = value.find("kind");
        if (kind != value.end() && kind->is_string()) {
            const auto& k = kind->get_ref<const std::string&>();
            if (k == "Any" || k == "App") return EventTarget{};
            auto label = value.find("label");
            if ((k == "AnyLabel" || k == "Window" || k == "Webview" || k == "WebviewWindow") && label != value.end() &&
                label->is_string())
                return EventTarget{false, label->get<std::string>()};
        }
    }
    throw ArgError{std::string(arg), "invalid type: " + Args::describe(value) + ", expected an event target"};
}

bool EventHub::valid_name(std::string_view name) {
    if (name.empty() || name.size() > 256) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c == ':' ||
               c == '_';
    });
}

uint64_t EventHub::listen(platform::Window* window, std::string event, EventTarget target, uint64_t channel) {
    const auto held =
        std::count_if(listeners_.begin(), listeners_.end(), [window](const Listener& l) { return l.window == window; });
    // The check comes before an id is taken, so a refused call leaves the hub as it was. Thrown
    // from a command handler, the exception reaches the page as a rejection.
    if (static_cast<size_t>(held) >= kMaxListenersPerPage)
        throw std::runtime_error("a page may hold at most " + std::to_string(kMaxListenersPerPage) + " listeners");
    const uint64_t id = next_id_++;
    listeners_.push_back(Listener{id, std::move(event), std::move(target), window, channel});
    return id;
}

bool EventHub::unlisten(std::string_view event, uint64_t id) {
    // Both must match: the right id with another event name removes nothing and gives false.
    auto it =
        std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.id == id && l.event == event; });
    if (it == listeners_.end()) return false;
    listeners_.erase(it);
    return true;
}

void EventHub::deliver(const Listener& l, std::string_view event, const json& payload) const {
    if (!l.window) return;
    json message = {{"event", event}, {"id", l.id}, {"payload", payload}};
    l.window->deliver(l.channel, to_json_text(message));
}

// The listener's own target plays no part here: even one that asked for a single label hears the
// event.
void EventHub::emit(std::string_view event, const json& payload) {
    // A listener may be removed while delivering (delivery only queues a script): iterate a copy.
    const auto snapshot = listeners_;
    for (const auto& l : snapshot)
        if (l.event == event) deliver(l, event, payload);
}

void EventHub::emit_to(const EventTarget& target, std::string_view event, const json& payload) {
    if (target.any) return emit(event, payload);
    const auto snapshot = listeners_;
    for (const auto& l : snapshot) {
        if (l.event != event || !l.window) continue;
        // Listeners that asked for one label hear only that label; others hear their own window.
        const std::string label = l.target.any ? l.window->label() : l.target.label;
        // For target "main", an unrestricted listener in window "main" hears the event and one in
        // "settings" does not; a listener in "settings" that asked for "main" hears it too.
        if (label == target.label) deliver(l, event, payload);
    }
}

bool EventHub::has_listener(std::string_view event) const {
    return std::any_of(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.event == event && l.window; });
}

void EventHub::forget_window(const platform::Window* window) {
    std::erase_if(listeners_, [window](const Listener& l) { return l.window == window; });
}

}  // namespace korvane::bridge
