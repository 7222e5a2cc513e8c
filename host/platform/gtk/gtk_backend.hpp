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

class GtkWindowImpl;

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(BackendOptions options);
    ~GtkBackend() override;

    int run(const std::function<void()>& on_ready) override;
    Window& create_window(const config::WindowConfig& config, const WebViewOptions& web) override;
    void quit() override;

    GtkApplication* application() const { return app_; }
    WebKitWebContext* web_context() const { return context_; }
    WebKitWebView* main_view() const;

    // Test builds only: called once when the shared web context exists and before the first view
    // is created. The automation support uses it; the program's own executable never sets it.
    using ContextHook = std::function<void(GtkBackend&, WebKitWebContext*)>;
    static void set_context_hook(ContextHook hook);
    static bool views_controlled_by_automation();

private:
    WebKitWebContext* ensure_context(const WebViewOptions& web);

    BackendOptions options_;
    GtkApplication* app_ = nullptr;
    WebKitWebContext* context_ = nullptr;
    SchemeHandler serve_;
    std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
    std::function<void()> on_ready_;
};

}  // namespace korvane::platform::gtk
