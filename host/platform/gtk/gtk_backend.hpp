#pragma once
// The GTK 3 + WebKitGTK 4.1 backend. Toolkit types stay inside host/platform/gtk/. The backend
// owns the application, the shared web context, the windows and the services every window uses
// (images, the launcher); each concern lives in a file of its own.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gtk/application.hpp"
#include "platform/gtk/images.hpp"
#include "platform/gtk/launcher.hpp"
#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class DesktopNotifications;
class WebWindow;
class WebContext;

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(BackendOptions options);
    // Must be defined where GtkWindowImpl and LocalInstance are complete types, because the
    // unique_ptr members delete them.
    ~GtkBackend() override;

    int run(const RunOptions& options, const std::function<void()>& on_ready) override;
    Window& create_window(const config::WindowConfig& config, const WebViewOptions& web) override;
    std::vector<Window*> windows() const override;
    std::vector<Monitor> monitors() const override;
    std::optional<Monitor> primary_monitor() const override;
    std::optional<Monitor> monitor_at(int x, int y) const override;
    Position cursor_position() const override;
    Image decode_image(const std::vector<uint8_t>& bytes) const override;
    void load_image(const std::string& path, std::function<void(std::optional<Image>, std::string)> done) override;
    void open_uri(const std::string& uri, std::function<void(std::string error)> done) override;
    void reveal_file(const std::string& path, std::function<void(std::string error)> done) override;
    std::string engine_version() const override;
    void quit(int status = 0) override;
    void show_notification(const DesktopNotification& notification) override;
    void withdraw_notification(const std::string& id) override;
    void on_notification_activated(std::function<void(const std::string& id)> activated) override;

    GtkApplication* application() const { return application_.get(); }
    WebKitWebContext* web_context() const;
    WebKitWebView* main_view() const;
    const BackendOptions& options() const { return options_; }
    const Launcher& launcher() const { return launcher_; }

    // Test builds only: called once when the shared web context exists and before the first view
    // is created. The automation support uses it; the program's own executable never sets it.
    using ContextHook = std::function<void(GtkBackend&, WebKitWebContext*)>;
    static void set_context_hook(ContextHook hook);
    static bool views_controlled_by_automation();

private:
    WebKitWebContext* ensure_context(const WebViewOptions& web);

    BackendOptions options_;
    Application application_;
    Images images_;
    Launcher launcher_;
    std::unique_ptr<WebContext> context_;
    std::vector<std::unique_ptr<WebWindow>> windows_;
    std::unique_ptr<WebWindow> early_window_;              // loading, not yet shown (RunOptions::early_window)
    std::unique_ptr<DesktopNotifications> notifications_;  // from the application's start-up on
    std::function<void(const std::string&)> on_notification_activated_;
};

}  // namespace korvane::platform::gtk
