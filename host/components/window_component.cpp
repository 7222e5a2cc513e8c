// Window control ("plugin:window|…") and web view information ("plugin:webview|…").

#include <cmath>

#include "components/support.hpp"

namespace korvane::components {

// Finds the window that a call names in its "label" argument. An unknown label throws, so the
// handlers below look the window up before they change anything. The reference is borrowed from
// the backend and is meant for the current call only.
platform::Window& window_arg(Services& services, const bridge::Args& args) {
    const std::string label = args.string("label");
    platform::Window* w = services.backend.find_window(label);
    if (!w) throw std::runtime_error("window `" + label + "` not found");
    return *w;
}

// An absent monitor becomes JSON null rather than an error, so the optional results of the backend
// and of a window can be passed straight in. A plain Monitor converts to the optional as well,
// which available_monitors relies on.
json monitor_json(const std::optional<platform::Monitor>& m) {
    if (!m) return nullptr;
    return {{"name", m->name},
            {"size", size_json(m->size)},
            {"position", position_json(m->position)},
            {"workArea", {{"position", position_json(m->work_position)}, {"size", size_json(m->work_size)}}},
            {"scaleFactor", m->scale_factor}};
}

namespace {

// {"Logical": {a, b}} or {"Physical": {a, b}} → logical pixels for this window.
std::pair<int, int> logical_pair(const json& value, const char* a, const char* b, double scale, std::string_view arg) {
    // Declared to return a pair although it always throws, so that each check below can end with
    // "return fail()". The message describes the whole value, not just the part that failed.
    auto fail = [&]() -> std::pair<int, int> {
        throw bridge::ArgError{std::string(arg), "invalid type: " + bridge::Args::describe(value) +
                                                     ", expected {\"Logical\": {\"" + a + "\", \"" + b +
                                                     "\"}} or {\"Physical\": {…}}"};
    };
    // Exactly one key is required: an object holding both "Logical" and "Physical" would be
    // ambiguous. The check also ensures that begin() points at a real entry.
    if (!value.is_object() || value.size() != 1) return fail();
    const auto entry = value.begin();
    const std::string& kind = entry.key();
    const json& inner = entry.value();
    if ((kind != "Logical" && kind != "Physical") || !inner.is_object()) return fail();
    auto x = inner.find(a), y = inner.find(b);
    if (x == inner.end() || y == inner.end() || !x->is_number() || !y->is_number()) return fail();
    double vx = x->get<double>(), vy = y->get<double>();
    // The limit applies to the numbers as sent, before any scaling. Negative numbers pass, because
    // a position left of or above the primary monitor needs them.
    if (!std::isfinite(vx) || !std::isfinite(vy) || std::fabs(vx) > 1e6 || std::fabs(vy) > 1e6) return fail();
    // Only physical pixels depend on the scale. At scale 1.5, a physical width of 1200 and height
    // of 1001 become 800 and 667.33, and rounding then gives 800 by 667.
    if (kind == "Physical") {
        vx /= scale;
        vy /= scale;
    }
    // Halves round away from zero: 5 physical pixels at scale 2 are 2.5 and become 3, while -5
    // become -3.
    return {static_cast<int>(std::lround(vx)), static_cast<int>(std::lround(vy))};
}

// Turns null into an empty optional, which the caller passes on to the window as it is. A string
// is accepted either bare or under "type"; other shapes and unknown words throw.
std::optional<platform::Attention> attention_arg(const json& value) {
    if (value.is_null()) return std::nullopt;
    const json* type = &value;
    // The const operator[] needs an existing key, hence the contains() test first. Without a
    // "type" the pointer stays on the value itself, which is how a bare string gets through.
    if (value.is_object() && value.contains("type")) type = &value["type"];
    if (type->is_string()) {
        if (*type == "Informational") return platform::Attention::Informational;
        if (*type == "Critical") return platform::Attention::Critical;
    }
    throw bridge::ArgError{"value", "invalid value: " + bridge::Args::describe(value) +
                                        ", expected {\"type\": \"Informational\" | \"Critical\"} or null"};
}

void install_window(Services& s) {
    const std::vector<std::string> label{"label"};
    // Registers a command that answers with whatever get reads from the window. The window is
    // looked up on each call, not at registration, so windows that appear or close later are
    // handled. The handler keeps a reference to the services, which must outlive it, and its own
    // copy of get.
    auto getter = [&s, label](const char* name, std::function<json(platform::Window&)> get) {
        add_sync(s, std::string("plugin:window|") + name, label, [&s, get](Call& c) { return get(window_arg(s, c.args)); });
    };
    // Like getter, but for commands without a result: they answer null once act has returned.
    auto action = [&s, label](const char* name, std::function<void(platform::Window&)> act) {
        add_sync(s, std::string("plugin:window|") + name, label, [&s, act](Call& c) {
            act(window_arg(s, c.args));
            return json(nullptr);
        });
    };
    // Uses commands.add instead of add_sync because the handler settles the reply itself, with a
    // rejection. The lookup comes first, so an unknown label is reported as such. The handler
    // stores name as a bare pointer, so it must be a string literal or live as long as the
    // command.
    auto mobile_only = [&s, label](const char* name) {
        s.commands.add(std::string("plugin:window|") + name, label, [&s, name](Call& c) {
            window_arg(s, c.args);
            c.reply->reject(std::string("`") + name + "` is only available on mobile platforms");
        });
    };

    action("start_dragging", [](platform::Window& w) { w.start_dragging(); });
    action("toggle_maximize", [](platform::Window& w) { w.toggle_maximize(); });
    // Unlike toggle_maximize, this leaves a window of fixed size alone and still answers null.
    action("internal_toggle_maximize", [](platform::Window& w) {
        if (w.is_resizable()) w.toggle_maximize();
    });
    action("minimize", [](platform::Window& w) { w.minimize(); });
    action("close", [](platform::Window& w) { w.close(); });
    action("center", [](platform::Window& w) { w.center(); });

    getter("scale_factor", [](platform::Window& w) { return json(w.scale_factor()); });
    getter("inner_size", [](platform::Window& w) { return size_json(w.inner_size()); });
    getter("outer_size", [](platform::Window& w) { return size_json(w.outer_size()); });
    getter("inner_position", [](platform::Window& w) { return position_json(w.inner_position()); });
    getter("outer_position", [](platform::Window& w) { return position_json(w.outer_position()); });
    getter("is_maximized", [](platform::Window& w) { return json(w.is_maximized()); });
    getter("is_minimized", [](platform::Window& w) { return json(w.is_minimized()); });
    getter("is_visible", [](platform::Window& w) { return json(w.is_visible()); });
    getter("is_focused", [](platform::Window& w) { return json(w.is_focused()); });
    getter("is_decorated", [](platform::Window& w) { return json(w.is_decorated()); });
    getter("is_resizable", [](platform::Window& w) { return json(w.is_resizable()); });
    getter("is_fullscreen", [](platform::Window& w) { return json(w.is_fullscreen()); });
    getter("is_always_on_top", [](platform::Window& w) { return json(w.is_always_on_top()); });
    // There is no separate maximizable state: a window counts as maximizable exactly when it is
    // resizable.
    getter("is_maximizable", [](platform::Window& w) { return json(w.is_resizable()); });
    // These three answers are constant, but getter still looks the window up, so an unknown label
    // fails here too.
    getter("is_minimizable", [](platform::Window&) { return json(true); });
    getter("is_closable", [](platform::Window&) { return json(true); });
    getter("is_enabled", [](platform::Window&) { return json(true); });
    getter("title", [](platform::Window& w) { return json(w.title()); });
    getter("theme", [](platform::Window& w) { return json(w.theme()); });
    getter("current_monitor", [](platform::Window& w) { return monitor_json(w.current_monitor()); });
    mobile_only("activity_name");
    mobile_only("scene_identifier");

    add_sync(s, "plugin:window|get_all_windows", {}, [&s](Call&) {
        // Starting from an explicit array makes the answer [] when there are no windows; a default
        // json value would be null.
        json labels = json::array();
        for (platform::Window* w : s.backend.windows()) labels.push_back(w->label());
        return labels;
    });
    add_sync(s, "plugin:window|available_monitors", {}, [&s](Call&) {
        json out = json::array();
        for (const auto& m : s.backend.monitors()) out.push_back(monitor_json(m));
        return out;
    });
    add_sync(s, "plugin:window|primary_monitor", {}, [&s](Call&) { return monitor_json(s.backend.primary_monitor()); });
    add_sync(s, "plugin:window|monitor_from_point", {"label", "x", "y"}, [&s](Call& c) {
        const double x = c.args.number("x"), y = c.args.number("y");
        return monitor_json(s.backend.monitor_at(static_cast<int>(x), static_cast<int>(y)));
    });
    add_sync(s, "plugin:window|cursor_position", {}, [&s](Call&) { return position_json(s.backend.cursor_position()); });

    add_sync(s, "plugin:window|set_size", {"label", "value"}, [&s](Call& c) {
        platform::Window& w = window_arg(s, c.args);
        // The window's own scale is used, so the same physical size can give different logical
        // sizes on two windows. A malformed value throws here, before the window is touched.
        auto [width, height] = logical_pair(c.args.value("value"), "width", "height", w.scale_factor(), "value");
        w.set_size(width, height);
        return json(nullptr);
    });
    add_sync(s, "plugin:window|set_position", {"label", "value"}, [&s](Call& c) {
        platform::Window& w = window_arg(s, c.args);
        auto [x, y] = logical_pair(c.args.value("value"), "x", "y", w.scale_factor(), "value");
        w.set_position(x, y);
        return json(nullptr);
    });
    add_sync(s, "plugin:window|set_overlay_icon", {"label", "value"}, [&s](Call& c) {
        platform::Window& w = window_arg(s, c.args);
        std::shared_ptr<const platform::Image> badge;
        // Without a value the badge stays null, and that null is what the window receives.
        if (c.args.has("value")) {
            const int64_t rid = c.args.integer("value");
            // The range is checked before narrowing to 32 bits. Otherwise 4294967297 would wrap to
            // 1 and could pick an unrelated image. An id out of range and an id without an image
            // end in the same error.
            badge = rid > 0 && rid <= UINT32_MAX ? s.resources.image(static_cast<uint32_t>(rid)) : nullptr;
            if (!badge) throw std::runtime_error("resource id " + std::to_string(rid) + " is not an image");
            if (badge->width <= 0 || badge->height <= 0) throw std::runtime_error("the image is empty");
        }
        w.set_overlay_icon(badge);
        return json(nullptr);
    });
    add_sync(s, "plugin:window|request_user_attention", {"label", "value"}, [&s](Call& c) {
        platform::Window& w = window_arg(s, c.args);
        w.request_user_attention(attention_arg(c.args.value("value")));
        return json(nullptr);
    });
}

void install_webview(Services& s) {
    add_sync(s, "plugin:webview|get_all_webviews", {}, [&s](Call&) {
        json out = json::array();
        for (platform::Window* w : s.backend.windows()) out.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
        return out;
    });
    // Each window holds one web view that fills it, under the same label.
    add_sync(s, "plugin:webview|webview_size", {"label"},
             [&s](Call& c) { return size_json(window_arg(s, c.args).inner_size()); });
    add_sync(s, "plugin:webview|webview_position", {"label"}, [&s](Call& c) {
        window_arg(s, c.args);
        return position_json({0, 0});
    });
}

}  // namespace

std::unique_ptr<app::Component> make_window_component() { return std::make_unique<SimpleComponent>("window", install_window); }
std::unique_ptr<app::Component> make_webview_component() { return std::make_unique<SimpleComponent>("webview", install_webview); }

}  // namespace korvane::components
