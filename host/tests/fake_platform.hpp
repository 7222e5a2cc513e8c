/*
 * Implements the platform's window and backend interfaces in memory, so that host code runs with
 * no toolkit or event loop behind it. The backend creates and owns the windows and lends out
 * references and raw pointers to them. Calls worth checking append to public vectors or set public
 * fields, which a test reads, or presets, directly. Completion callbacks run before the call that
 * received them returns; only the notification handler is stored, for the test to invoke.
 */
#pragma once
// A platform without a display for tests and fuzzing: windows remember what was done to them and
// what was delivered to their page.

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace korvane::testing {

class FakeWindow final : public platform::Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}
    std::string label() const override { return label_; }
    bool alive() const override { return true; }
    // Keeps channel and JSON text unparsed and in order of arrival, so a test can check sequence
    // as well as content.
    void deliver(uint64_t channel, const std::string& json) override { delivered.emplace_back(channel, json); }
    uint64_t page_generation() const override { return page; }
    void start_dragging() override { actions.push_back("start_dragging"); }
    void toggle_maximize() override { maximized = !maximized; }
    // No method here clears the flag again, not even show_and_focus; a test that needs the window
    // restored sets the field itself.
    void minimize() override { minimized = true; }
    // Only recorded: alive() stays true and the backend keeps its entry, so pointers to the window
    // remain usable afterwards.
    void close() override { actions.push_back("close"); }
    // Both vectors grow together, so the nth token belongs to the nth "show_and_focus" in actions.
    void show_and_focus(const std::string& token) override {
        actions.push_back("show_and_focus");
        activation_tokens.push_back(token);
    }
    double scale_factor() const override { return scale; }
    // size holds the unscaled size; the product is cut to whole pixels. With 1600 × 900 and scale
    // 1.25 the result is 2000 × 1125.
    platform::Size inner_size() const override { return {int(size.width * scale), int(size.height * scale)}; }
    platform::Size outer_size() const override { return inner_size(); }
    platform::Position inner_position() const override { return {}; }
    platform::Position outer_position() const override { return {}; }
    // Enforces a minimum per axis and no maximum: asking for 800 × 900 stores 1000 × 900.
    void set_size(int w, int h) override { size = {std::max(w, 1000), std::max(h, 680)}; }
    void set_position(int, int) override {}
    void center() override { actions.push_back("center"); }
    void set_overlay_icon(std::shared_ptr<const platform::Image> b) override { badge = std::move(b); }
    void request_user_attention(std::optional<platform::Attention> k) override { attention = k; }
    bool is_maximized() const override { return maximized; }
    bool is_minimized() const override { return minimized; }
    bool is_visible() const override { return true; }
    bool is_focused() const override { return true; }
    bool is_decorated() const override { return false; }
    bool is_resizable() const override { return true; }
    bool is_fullscreen() const override { return false; }
    bool is_always_on_top() const override { return false; }
    std::string title() const override { return "Korvane Zuriduradi"; }
    std::string theme() const override { return "dark"; }
    std::optional<platform::Monitor> current_monitor() const override { return platform::Monitor{}; }

    std::string label_;
    double scale = 1.0;
    platform::Size size{1600, 900};
    bool maximized = false, minimized = false;
    std::shared_ptr<const platform::Image> badge;
    std::optional<platform::Attention> attention;
    std::vector<std::string> actions;
    std::vector<std::string> activation_tokens;
    std::vector<std::pair<uint64_t, std::string>> delivered;
    uint64_t page = 1;  // the page generation; a test "reloads" by changing it
};

// The first bytes of a PNG file (signature and IHDR chunk) that declares `width` × `height`.
inline std::vector<uint8_t> png_header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Width then height, each as four bytes with the highest first: 8192 becomes 00 00 20 00.
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
    // These nine bytes bring the header to 16 + 8 + 9 = 33, the shortest input decode_image()
    // accepts.
    b.insert(b.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});  // depth 8, RGBA, no interlace, CRC (not checked here)
    return b;
}

class FakeBackend final : public platform::Backend {
public:
    // Returns as soon as ready() does. A quit() made inside it shows up in quit_status, not in the
    // return value.
    int run(const platform::RunOptions&, const std::function<void()>& ready) override {
        ready();
        return 0;
    }
    // Only the label is taken from the configuration. Each window has its own heap allocation, so
    // earlier references survive when the vector grows.
    platform::Window& create_window(const config::WindowConfig& c, const platform::WebViewOptions&) override {
        owned.push_back(std::make_unique<FakeWindow>(std::string(c.label)));
        return *owned.back();
    }
    std::vector<platform::Window*> windows() const override {
        std::vector<platform::Window*> out;
        for (auto& w : owned) out.push_back(w.get());
        return out;
    }
    std::vector<platform::Monitor> monitors() const override { return {platform::Monitor{}}; }
    std::optional<platform::Monitor> primary_monitor() const override { return platform::Monitor{}; }
    std::optional<platform::Monitor> monitor_at(int, int) const override { return std::nullopt; }
    platform::Position cursor_position() const override { return {}; }
    platform::Image decode_image(const std::vector<uint8_t>& bytes) const override {
        // Stands in for a decoder: "images" are 1 × 1 of the first byte; fewer bytes than a whole
        // header chunk (with its check sum) are damaged.
        ++decode_calls;
        // The call is already counted here, so decode_calls includes failed attempts and zero
        // proves that the decoder was not reached.
        if (bytes.size() < 33) throw platform::PlatformError("the PNG image is damaged");
        return platform::Image{1, 1, {bytes[0], bytes[0], bytes[0], 255}};
    }
    // Takes the failure path for every path given, after recording it; done must hold a callable.
    void load_image(const std::string& path, std::function<void(std::optional<platform::Image>, std::string)> done) override {
        loaded_paths.push_back(path);
        done(std::nullopt, path + ": no files here");
    }
    void open_uri(const std::string& uri, std::function<void(std::string)> done) override {
        opened.push_back(uri);
        done("");
    }
    void reveal_file(const std::string& path, std::function<void(std::string)> done) override {
        revealed.push_back(path);
        done("");
    }
    std::string engine_version() const override { return "fake 1.0"; }
    void quit(int status) override { quit_status = status; }
    // Throws before recording, so a failed show leaves no trace in notifications. Tests compare
    // the exact text, for example "show dm:1 Lyra | Hallo".
    void show_notification(const platform::DesktopNotification& n) override {
        if (!notification_service) throw platform::PlatformError("no desktop notification service in this session");
        notifications.push_back("show " + n.id + " " + n.title + " | " + n.body);
    }
    void withdraw_notification(const std::string& id) override { notifications.push_back("withdraw " + id); }
    // Holds one handler; a later registration replaces it. Calling activate_notification before
    // any registration throws std::bad_function_call.
    void on_notification_activated(std::function<void(const std::string&)> activated) override {
        activate_notification = std::move(activated);
    }

    std::vector<std::unique_ptr<FakeWindow>> owned;
    bool notification_service = true;
    std::vector<std::string> notifications;
    std::function<void(const std::string&)> activate_notification;
    std::vector<std::string> opened;
    std::vector<std::string> loaded_paths;
    std::vector<std::string> revealed;
    mutable int decode_calls = 0;
    // Empty until quit() is called, which tells "never quit" from a quit with status 0.
    std::optional<int> quit_status;
};

}  // namespace korvane::testing
