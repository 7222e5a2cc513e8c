#pragma once
// Host events: named JSON payloads that reach the listeners pages registered with
// "plugin:event|listen". Each listener is a channel of one page; events reach it in the order they
// were emitted.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.hpp"

namespace korvane::bridge {

// Whom an event is for: every listener, or the listeners of the windows with one label.
struct EventTarget {
    bool any = true;
    std::string label;

    // {"kind": "Any"} or {"kind": "AnyLabel" | "Window" | "Webview" | "WebviewWindow", "label": "..."}
    // or a plain label string. Throws ArgError naming `arg` otherwise.
    static EventTarget parse(const json& value, std::string_view arg);
};

// The most listeners one page may hold; more are refused until it removes some or goes.
inline constexpr size_t kMaxListenersPerPage = 256;

class EventHub {
public:
    // Event names: letters, digits, "-", "/", ":" and "_".
    static bool valid_name(std::string_view name);

    // Returns the listener id. Throws std::runtime_error when the window's page holds the most
    // listeners it may.
    uint64_t listen(platform::Window* window, std::string event, EventTarget target, uint64_t channel);
    // False when no listener `id` for `event` exists.
    bool unlisten(std::string_view event, uint64_t id);

    void emit(std::string_view event, const json& payload);
    void emit_to(const EventTarget& target, std::string_view event, const json& payload);

    // The window's page is gone (reloaded, navigated or closed): drop its listeners.
    void forget_window(const platform::Window* window);

    size_t listener_count() const { return listeners_.size(); }
    bool has_listener(std::string_view event) const;

private:
    struct Listener {
        uint64_t id;
        std::string event;
        EventTarget target;
        platform::Window* window;
        uint64_t channel;
    };
    void deliver(const Listener& l, std::string_view event, const json& payload) const;

    std::vector<Listener> listeners_;
    uint64_t next_id_ = 1;
};

}  // namespace korvane::bridge
