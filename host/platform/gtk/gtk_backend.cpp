#include "platform/gtk/gtk_backend.hpp"

#include <libsoup/soup.h>

#include <string>
#include <utility>

#include "app/log.hpp"

namespace korvane::platform::gtk {

namespace {

GtkBackend::ContextHook& context_hook() {
    static GtkBackend::ContextHook hook;
    return hook;
}

// Hands the bytes of one app-protocol answer to WebKit without copying them: the GBytes keeps the
// shared buffer alive until the web view is done with it.
GInputStream* stream_for(const std::shared_ptr<const std::string>& body, gsize* size) {
    auto* holder = new std::shared_ptr<const std::string>(body ? body : std::make_shared<const std::string>());
    *size = (*holder)->size();
    GBytes* bytes = g_bytes_new_with_free_func(
        (*holder)->data(), (*holder)->size(),
        [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* serve = static_cast<SchemeHandler*>(user_data);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse answer = (*serve)(method ? method : "GET", path ? path : "/");

    gsize size = 0;
    GInputStream* stream = stream_for(answer.body, &size);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // fetch() only sees a content type that is also set as a header.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkBackend& backend, const config::WindowConfig& config, WebKitWebContext* context,
                  const std::string& start_url)
        : label_(config.label) {
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                             "is-controlled-by-automation",
                                             GtkBackend::views_controlled_by_automation(), nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_javascript(settings, TRUE);
#ifndef NDEBUG
        webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif

        window_ = GTK_WINDOW(gtk_application_window_new(backend.application()));
        gtk_window_set_title(window_, std::string(config.title).c_str());
        gtk_window_set_default_size(window_, config.width, config.height);
        gtk_window_set_resizable(window_, config.resizable);
        if (!config.decorations) {
            // No system title bar or frame. Where a compositing window manager draws shadows, an
            // empty, never-shown client-side title bar keeps GTK's drop shadow; elsewhere a plain
            // undecorated window avoids the solid frame GTK would draw instead.
            GdkScreen* screen = gtk_window_get_screen(window_);
            if (config.shadow && screen && gdk_screen_is_composited(screen)) {
                GtkWidget* empty = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
                gtk_widget_set_no_show_all(empty, TRUE);
                gtk_window_set_titlebar(window_, empty);
            } else {
                gtk_window_set_decorated(window_, FALSE);
            }
        }
        // The minimum applies to the content, so neither an edge drag nor a size command can go below it.
        gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        if (config.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
        gtk_window_set_focus_on_map(window_, config.focus);
        gtk_window_set_accept_focus(window_, TRUE);

        // The start-up benchmark reads this line (with KORVANE_LOG=debug) to time the boot document.
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                             if (event == WEBKIT_LOAD_FINISHED && log::debug_enabled())
                                 log::debug(std::string("load finished: ") + webkit_web_view_get_uri(v));
                         }),
                         nullptr);
        webkit_web_view_load_uri(view_, start_url.c_str());
        if (config.visible) {
            gtk_widget_show_all(GTK_WIDGET(window_));
            if (config.focus) gtk_window_present(window_);
            gtk_widget_grab_focus(GTK_WIDGET(view_));
        }
    }

    std::string label() const override { return label_; }
    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return window_; }

private:
    std::string label_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

GtkBackend::GtkBackend(BackendOptions options) : options_(std::move(options)) {}

GtkBackend::~GtkBackend() {
    if (context_) g_object_unref(context_);
    if (app_) g_object_unref(app_);
}

void GtkBackend::set_context_hook(ContextHook hook) { context_hook() = std::move(hook); }

bool GtkBackend::views_controlled_by_automation() { return static_cast<bool>(context_hook()); }

WebKitWebView* GtkBackend::main_view() const {
    for (const auto& w : windows_)
        if (w->label() == "main") return w->view();
    return nullptr;
}

int GtkBackend::run(const std::function<void()>& on_ready) {
    on_ready_ = on_ready;
    // Without a display GTK would exit on its own; report it as a failure of running instead.
    if (!gtk_init_check(nullptr, nullptr)) throw PlatformError("cannot open the display");
    app_ = gtk_application_new(options_.application_id.c_str(), G_APPLICATION_NON_UNIQUE);
    if (!app_) throw PlatformError("the application object could not be created");
    g_signal_connect(app_, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* backend = static_cast<GtkBackend*>(self);
                         if (backend->on_ready_) std::exchange(backend->on_ready_, nullptr)();
                     }),
                     this);
    // The program takes no options: the toolkit sees only the program name.
    char* argv0 = const_cast<char*>("korvane-fraktionen-app");
    return g_application_run(G_APPLICATION(app_), 1, &argv0);
}

WebKitWebContext* GtkBackend::ensure_context(const WebViewOptions& web) {
    if (context_) return context_;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", web.data_dir.c_str(), "base-cache-directory", web.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    // Cookies reach the disk only with an explicit persistent store.
    const std::string cookies = web.data_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);

    serve_ = web.serve;
    webkit_web_context_register_uri_scheme(context_, web.scheme.c_str(), on_scheme_request, &serve_, nullptr);
    if (auto& hook = context_hook()) hook(*this, context_);
    return context_;
}

Window& GtkBackend::create_window(const config::WindowConfig& config, const WebViewOptions& web) {
    WebKitWebContext* context = ensure_context(web);
    windows_.push_back(std::make_unique<GtkWindowImpl>(*this, config, context, web.start_url));
    return *windows_.back();
}

void GtkBackend::quit() {
    if (app_) g_application_quit(G_APPLICATION(app_));
}

}  // namespace korvane::platform::gtk

namespace korvane::platform {

std::unique_ptr<Backend> create_backend(const BackendOptions& options) {
    return std::make_unique<gtk::GtkBackend>(options);
}

}  // namespace korvane::platform
