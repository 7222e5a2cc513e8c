#pragma once
// One window of the program: a toplevel holding a web view. The window keeps its geometry and
// when it shows; every other concern is an object of its own that the window owns and that
// connects its own signals (bridge transport, navigation policy, drop target, crash guard, chrome,
// taskbar).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class GtkBackend;
class BridgeTransport;
class NavigationPolicy;
class DropTarget;
class CrashGuard;
class Chrome;
class Taskbar;

class WebWindow final : public Window {
public:
    // The web view, already loading its start page; `open_window` puts it into its window. The
    // two steps may lie apart, so the page loads while the rest of the program starts.
    WebWindow(GtkBackend& backend, const config::WindowConfig& config, WebKitWebContext* context, const WebViewOptions& web);
    ~WebWindow() override;

    // Creates the window around the web view and shows it when the configuration says so.
    void open_window(const config::WindowConfig& config);

    // For the window's parts.
    GtkBackend& backend() const { return backend_; }
    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return window_; }
    GdkWindowState window_state() const { return state_; }
    // Shows the window now if it still waits for its page.
    void reveal();
    // The page is gone (a new document, a dead content process, the window closed): work it
    // started must not reach its successor.
    void page_replaced();

    std::string label() const override { return label_; }
    bool alive() const override { return window_ != nullptr; }
    void deliver(uint64_t channel, const std::string& json_message) override;
    uint64_t page_generation() const override { return page_generation_; }
    void start_dragging() override;
    void toggle_maximize() override;
    void minimize() override;
    void close() override;
    void show_and_focus(const std::string& activation_token) override;
    double scale_factor() const override;
    Size inner_size() const override;
    Size outer_size() const override;
    Position inner_position() const override;
    Position outer_position() const override;
    void set_size(int width, int height) override;
    void set_position(int x, int y) override;
    void center() override;
    void set_overlay_icon(std::shared_ptr<const Image> badge) override;
    void request_user_attention(std::optional<Attention> kind) override;
    bool is_maximized() const override;
    bool is_minimized() const override;
    bool is_visible() const override;
    bool is_focused() const override;
    bool is_decorated() const override;
    bool is_resizable() const override;
    bool is_fullscreen() const override;
    bool is_always_on_top() const override;
    std::string title() const override;
    std::string theme() const override;
    std::optional<Monitor> current_monitor() const override;

private:
    void cancel_reveal();
    void connect_view_signals();
    void connect_window_signals();
    void name_window_after_application();

    GtkBackend& backend_;
    std::string label_;
    bool decorated_;
    int min_width_, min_height_;
    std::function<void(Window&)> on_page_gone_;
    uint64_t page_generation_ = 0;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool view_in_window_ = false;
    bool page_loaded_ = false;     // the first load has finished (or failed)
    bool reveal_pending_ = false;  // the window waits for that to show
    bool focus_on_reveal_ = false;
    guint reveal_timer_ = 0;
    GdkWindowState state_ = GdkWindowState(0);
    Size pending_size_;  // logical; a resize asked for that has not reached the window yet

    std::unique_ptr<BridgeTransport> bridge_;
    std::unique_ptr<NavigationPolicy> navigation_;
    std::unique_ptr<DropTarget> drops_;
    std::unique_ptr<CrashGuard> crash_guard_;
    std::unique_ptr<Chrome> chrome_;
    std::unique_ptr<Taskbar> taskbar_;
};

}  // namespace korvane::platform::gtk
