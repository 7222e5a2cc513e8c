#pragma once
// The GTK 3 + WebKitGTK 4.1 backend. Toolkit types stay inside host/platform/gtk/.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class DesktopNotifications;
class GtkWindowImpl;
class LocalInstance;

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(BackendOptions options);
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

    GtkApplication* application() const { return app_; }
    WebKitWebContext* web_context() const { return context_; }
    WebKitWebView* main_view() const;
    const BackendOptions& options() const { return options_; }

    // Test builds only: called once when the shared web context exists and before the first view
    // is created. The automation support uses it; the program's own executable never sets it.
    using ContextHook = std::function<void(GtkBackend&, WebKitWebContext*)>;
    static void set_context_hook(ContextHook hook);
    static bool views_controlled_by_automation();

private:
    WebKitWebContext* ensure_context(const WebViewOptions& web);
    bool claim_without_bus(const RunOptions& options, const std::string& activation_token);
    static int on_command_line(GApplication* app, GApplicationCommandLine* cmdline, gpointer self);

    BackendOptions options_;
    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    SchemeHandler serve_;
    std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
    std::unique_ptr<GtkWindowImpl> early_window_;  // loading, not yet shown (RunOptions::early_window)
    std::function<void()> on_ready_;
    LaunchHandler on_forwarded_launch_;
    std::unique_ptr<LocalInstance> local_instance_;
    std::unique_ptr<DesktopNotifications> notifications_;  // from the application's start-up on
    std::function<void(const std::string&)> on_notification_activated_;
    int exit_status_ = 0;
};

}  // namespace korvane::platform::gtk
