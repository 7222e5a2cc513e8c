#include "platform/gtk/gtk_backend.hpp"
#include "app/log.hpp"
#include "platform/gtk/dev_tls.hpp"
#include "config/app_icons.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/gtk/local_instance.hpp"
#include "platform/gtk/web_view_settings.hpp"

namespace korvane::platform::gtk {

namespace {

GtkBackend::ContextHook& context_hook() {
    static GtkBackend::ContextHook hook;
    return hook;
}

// Hands the bytes of one app-protocol answer to WebKit without copying them. Bytes without an
// owner live as long as the process; otherwise the GBytes keeps the owner alive until the web view
// is done with them.
GInputStream* stream_for(const SchemeResponse& answer, gsize* size) {
    *size = answer.body.size();
    GBytes* bytes;
    if (!answer.owner) {
        bytes = g_bytes_new_static(answer.body.data(), answer.body.size());
    } else {
        auto* holder = new std::shared_ptr<const std::string>(answer.owner);
        bytes = g_bytes_new_with_free_func(
            answer.body.data(), answer.body.size(),
            [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, holder);
    }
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
    GInputStream* stream = stream_for(answer, &size);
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

// "scheme://host[:port]" of a URI, lower case; "null" for documents without a host.
std::string origin_of(const char* uri) {
    if (!uri) return "null";
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return "null";
    std::string origin = "null";
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    if (scheme && host && *host) {
        origin = std::string(scheme) + "://" + host;
        if (g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
        std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    g_uri_unref(parsed);
    return origin;
}

// A JavaScript string literal holding `text` (which is ASCII JSON).
std::string js_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

Monitor monitor_info(GdkMonitor* m) {
    Monitor out;
    const int scale = gdk_monitor_get_scale_factor(m);
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    const char* model = gdk_monitor_get_model(m);
    out.name = model ? model : "";
    out.position = {geo.x * scale, geo.y * scale};
    out.size = {geo.width * scale, geo.height * scale};
    out.work_position = {work.x * scale, work.y * scale};
    out.work_size = {work.width * scale, work.height * scale};
    out.scale_factor = scale;
    return out;
}

Image image_from_pixbuf(GdkPixbuf* pixbuf) {
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                       : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    Image image;
    image.width = gdk_pixbuf_get_width(rgba);
    image.height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(image.width) * 4,
                    image.rgba.begin() + static_cast<ptrdiff_t>(y) * image.width * 4);
    g_object_unref(rgba);
    return image;
}

GdkPixbuf* pixbuf_from_image(const Image& image) {
    auto* copy = new std::vector<uint8_t>(image.rgba);
    return gdk_pixbuf_new_from_data(
        copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
        [](guchar*, gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, copy);
}

// Images larger than this are refused (a small file can claim a huge size).
constexpr int kMaxImageSide = 8192;

}  // namespace

namespace {

// The program icon in all its sizes; the desktop picks the one that fits.
void set_program_icon(GtkWindow* window) {
    GList* icons = nullptr;
    for (auto png : config::app_icon_pngs()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                icons = g_list_append(icons, g_object_ref(pixbuf));
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (icons) gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

class GtkWindowImpl final : public Window {
public:
    GtkWindowImpl(GtkBackend& backend, const config::WindowConfig& config, WebKitWebContext* context,
                  const WebViewOptions& web)
        : backend_(backend), label_(config.label), bridge_(web.bridge), decorated_(config.decorations),
          min_width_(config.min_width), min_height_(config.min_height) {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        if (bridge_.script && bridge_.on_call) install_bridge(content, web.app_origin);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, "is-controlled-by-automation",
                                             GtkBackend::views_controlled_by_automation(), nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        apply_single_page_settings(settings);
        webkit_settings_set_enable_javascript(settings, TRUE);
#ifndef NDEBUG
        webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif

        window_ = GTK_WINDOW(gtk_application_window_new(backend.application()));
        gtk_window_set_title(window_, std::string(config.title).c_str());
        set_program_icon(window_);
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

        connect_signals();

        webkit_web_view_load_uri(view_, web.start_url.c_str());
        if (config.visible) {
            gtk_widget_show_all(GTK_WIDGET(window_));
            if (config.focus) gtk_window_present(window_);
            gtk_widget_grab_focus(GTK_WIDGET(view_));
        }
    }

    ~GtkWindowImpl() override {
        if (base_icon_) g_object_unref(base_icon_);
        if (press_) gdk_event_free(press_);
    }

    std::string label() const override { return label_; }
    bool alive() const override { return window_ != nullptr; }
    WebKitWebView* view() const { return view_; }
    GtkWindow* window() const { return window_; }

    void deliver(uint64_t channel, const std::string& json_message) override {
        if (!view_) return;
        const std::string script = "__korvaneDeliver(" +
                                   js_string("{\"channel\":" + std::to_string(channel) + ",\"message\":" + json_message + "}") +
                                   ")";
        webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), kWorld, nullptr,
                                            nullptr, nullptr, nullptr);
    }

    void start_dragging() override {
        // The move loop starts once the pointer moves with the button still down, so a double
        // click on the title bar still reaches the page.
        if (window_ && button_down_) drag_armed_ = true;
    }

    void toggle_maximize() override {
        if (!window_) return;
        if (is_maximized()) gtk_window_unmaximize(window_);
        else gtk_window_maximize(window_);
    }

    void minimize() override {
        if (window_) gtk_window_iconify(window_);
    }

    void close() override {
        if (window_) gtk_window_close(window_);
    }

    void show_and_focus() override {
        if (!window_) return;
        gtk_widget_show(GTK_WIDGET(window_));
        gtk_window_deiconify(window_);
        gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    }

    double scale_factor() const override { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0; }

    Size inner_size() const override {
        if (!window_) return {};
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        if (gtk_widget_get_realized(GTK_WIDGET(view_))) {
            GtkAllocation a;
            gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
            return {a.width * scale, a.height * scale};
        }
        int w = 0, h = 0;
        gtk_window_get_size(window_, &w, &h);
        return {w * scale, h * scale};
    }

    Size outer_size() const override {
        GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
        if (!gdk) return inner_size();
        GdkRectangle r;
        gdk_window_get_frame_extents(gdk, &r);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return {r.width * scale, r.height * scale};
    }

    Position inner_position() const override {
        GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
        if (!gdk) return {};
        int ox = 0, oy = 0, vx = 0, vy = 0;
        gdk_window_get_origin(gdk, &ox, &oy);
        gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window_), 0, 0, &vx, &vy);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return {(ox + vx) * scale, (oy + vy) * scale};
    }

    Position outer_position() const override {
        GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
        if (!gdk) return {};
        GdkRectangle r;
        gdk_window_get_frame_extents(gdk, &r);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        return {r.x * scale, r.y * scale};
    }

    void set_size(int width, int height) override {
        if (!window_) return;
        remember_requested_size(width, height);
        gtk_window_resize(window_, pending_size_.width, pending_size_.height);
    }

    void set_position(int x, int y) override {
        if (window_) gtk_window_move(window_, x, y);
    }

    void center() override {
        if (!window_) return;
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
        GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
        if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
        if (!monitor) return;
        GdkRectangle work;
        gdk_monitor_get_workarea(monitor, &work);
        // A resize asked for just before may not have reached the window yet: centre the size it will have.
        int w = 0, h = 0;
        gtk_window_get_size(window_, &w, &h);
        if (pending_size_.width > 0) {
            w = pending_size_.width;
            h = pending_size_.height;
        }
        gtk_window_move(window_, work.x + (work.width - w) / 2, work.y + (work.height - h) / 2);
    }

    void remember_requested_size(int w, int h) { pending_size_ = {std::max(w, min_width_), std::max(h, min_height_)}; }

    void set_overlay_icon(std::shared_ptr<const Image> badge) override {
        if (!window_) return;
        if (!base_captured_) {
            base_captured_ = true;
            GdkPixbuf* icon = gtk_window_get_icon(window_);
            if (icon) base_icon_ = GDK_PIXBUF(g_object_ref(icon));
        }
        if (!badge) {
            gtk_window_set_icon(window_, base_icon_);
            badge_shown_ = false;
            publish_launcher_badge(false);
            return;
        }
        // The window icon with the badge in its lower right quarter.
        constexpr int kSide = 128;
        GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide);
        gdk_pixbuf_fill(canvas, 0x00000000);
        if (base_icon_)
            gdk_pixbuf_composite(base_icon_, canvas, 0, 0, kSide, kSide, 0, 0,
                                 static_cast<double>(kSide) / gdk_pixbuf_get_width(base_icon_),
                                 static_cast<double>(kSide) / gdk_pixbuf_get_height(base_icon_), GDK_INTERP_BILINEAR, 255);
        GdkPixbuf* badge_pixbuf = pixbuf_from_image(*badge);
        const int side = base_icon_ ? kSide / 2 : kSide;
        const int at = kSide - side;
        gdk_pixbuf_composite(badge_pixbuf, canvas, at, at, side, side, at, at,
                             static_cast<double>(side) / badge->width, static_cast<double>(side) / badge->height,
                             GDK_INTERP_BILINEAR, 255);
        g_object_unref(badge_pixbuf);
        gtk_window_set_icon(window_, canvas);
        g_object_unref(canvas);
        badge_shown_ = true;
        publish_launcher_badge(true);
    }

    void request_user_attention(std::optional<Attention> kind) override {
        if (!window_) return;
        // X11 has one kind of attention: the urgency hint, which the window manager shows until the
        // window is next focused (cleared on focus-in).
        gtk_window_set_urgency_hint(window_, kind.has_value());
    }

    bool is_maximized() const override { return window_ && (state_ & GDK_WINDOW_STATE_MAXIMIZED); }
    bool is_minimized() const override { return window_ && (state_ & GDK_WINDOW_STATE_ICONIFIED); }
    bool is_visible() const override { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
    bool is_focused() const override { return window_ && gtk_window_is_active(window_); }
    bool is_decorated() const override { return window_ && decorated_; }
    bool is_resizable() const override { return window_ && gtk_window_get_resizable(window_); }
    bool is_fullscreen() const override { return window_ && (state_ & GDK_WINDOW_STATE_FULLSCREEN); }
    bool is_always_on_top() const override { return window_ && (state_ & GDK_WINDOW_STATE_ABOVE); }
    std::string title() const override {
        const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
        return t ? t : "";
    }
    std::string theme() const override {
        gboolean prefer_dark = FALSE;
        gchar* name = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                     &name, nullptr);
        const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark")) || (name && g_str_has_suffix(name, ":dark"));
        g_free(name);
        return dark ? "dark" : "light";
    }
    std::optional<Monitor> current_monitor() const override {
        if (!window_) return std::nullopt;
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
        if (!gdk) return std::nullopt;
        GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), gdk);
        if (!m) return std::nullopt;
        return monitor_info(m);
    }

private:
    static constexpr const char* kWorld = "korvane-bridge";
    static constexpr const char* kHandler = "korvaneBridge";

    void install_bridge(WebKitUserContentManager* content, const std::string& app_origin) {
        const std::string source = bridge_.script(label_);
        const std::string pattern = app_origin + "/*";
        const char* allow[] = {pattern.c_str(), nullptr};
        // Only the top frame of app-origin documents gets the bridge, in its own script world: other
        // frames and other origins have no way to reach the handler.
        WebKitUserScript* script =
            webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandler, kWorld);
        g_signal_connect(content, "script-message-with-reply-received::korvaneBridge", G_CALLBACK(on_bridge_message), this);
    }

    static gboolean on_bridge_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                      gpointer self_ptr) {
        auto* self = static_cast<GtkWindowImpl*>(self_ptr);
        JSCContext* js = jsc_value_get_context(value);
        webkit_script_message_reply_ref(reply);
        g_object_ref(js);
        // The answer is JSON text in ASCII (no NUL inside), ready for the page as it is.
        auto answer = [reply, js](std::string text) {
            JSCValue* v = jsc_value_new_string(js, text.c_str());
            webkit_script_message_reply_return_value(reply, v);
            g_object_unref(v);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        };
        if (!self->view_ || !jsc_value_is_string(value)) {
            answer("{\"id\":null,\"ok\":false,\"error\":\"bridge call refused: not a text message\"}");
            return TRUE;
        }
        gchar* text = jsc_value_to_string(value);
        const std::string message = text ? text : "";
        g_free(text);
        self->bridge_.on_call(*self, self->current_origin(), message, answer);
        return TRUE;
    }

    // The origin of what the view shows now, whatever the script world believes. Worked out again
    // only when the address changes, not on every call.
    const std::string& current_origin() {
        const char* uri = webkit_web_view_get_uri(view_);
        if (!uri) uri = "";
        if (origin_uri_ != uri) {
            origin_uri_ = uri;
            origin_ = origin_of(uri);
        }
        return origin_;
    }

    void connect_signals() {
        g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             const bool main = self->label_ == "main";
                             if (self->bridge_.on_page_gone) self->bridge_.on_page_gone(*self);
                             self->window_ = nullptr;
                             self->view_ = nullptr;
                             // Closing the main window ends the program.
                             if (main) self->backend_.quit(0);
                         }),
                         this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (event == WEBKIT_LOAD_COMMITTED && self->bridge_.on_page_gone) self->bridge_.on_page_gone(*self);
                             // The start-up benchmark reads this line (KORVANE_LOG=debug) to time the boot document.
                             if (event == WEBKIT_LOAD_FINISHED && log::debug_enabled())
                                 log::debug(std::string("load finished: ") + webkit_web_view_get_uri(v));
                         }),
                         this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer p) {
                             static_cast<GtkWindowImpl*>(p)->state_ = e->new_window_state;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                             gtk_window_set_urgency_hint(GTK_WINDOW(w), FALSE);
                             return FALSE;
                         }),
                         nullptr);
        g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) {
                             static_cast<GtkWindowImpl*>(p)->pending_size_ = {};
                             return FALSE;
                         }),
                         this);
        // The pointer as the web view sees it, for the move loop.
        GtkWidget* v = GTK_WIDGET(view_);
        g_signal_connect(v, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (e->button == GDK_BUTTON_PRIMARY && e->type == GDK_BUTTON_PRESS) {
                                 if (self->press_) gdk_event_free(self->press_);
                                 self->press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
                                 self->button_down_ = true;
                                 self->drag_armed_ = false;
                             }
                             return FALSE;
                         }),
                         this);
        g_signal_connect(v, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (e->button == GDK_BUTTON_PRIMARY) self->button_down_ = self->drag_armed_ = false;
                             return FALSE;
                         }),
                         this);
        g_signal_connect(v, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (!self->drag_armed_ || !self->press_ || !self->window_) return FALSE;
                             if (!(e->state & GDK_BUTTON1_MASK)) {
                                 self->drag_armed_ = self->button_down_ = false;
                                 return FALSE;
                             }
                             const auto* press = reinterpret_cast<GdkEventButton*>(self->press_);
                             if (std::hypot(e->x_root - press->x_root, e->y_root - press->y_root) < 3.0) return FALSE;
                             self->drag_armed_ = self->button_down_ = false;
                             gtk_window_begin_move_drag(self->window_, GDK_BUTTON_PRIMARY, static_cast<int>(press->x_root),
                                                        static_cast<int>(press->y_root), e->time);
                             return FALSE;
                         }),
                         this);
    }

    void publish_launcher_badge(bool shown) {
        // Desktops with a launcher (docks, Unity-style task managers) show "urgent" on the
        // program's launcher entry while the badge is set.
        GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(backend_.application()));
        if (!bus || backend_.options().desktop_entry.empty()) return;
        GVariantBuilder props;
        g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&props, "{sv}", "urgent", g_variant_new_boolean(shown));
        const std::string uri = "application://" + backend_.options().desktop_entry;
        g_dbus_connection_emit_signal(bus, nullptr, "/de/tessmoor/zuriduradi/launcher", "com.canonical.Unity.LauncherEntry",
                                      "Update", g_variant_new("(sa{sv})", uri.c_str(), &props), nullptr);
    }

    GtkBackend& backend_;
    std::string label_;
    BridgeOptions bridge_;
    bool decorated_;
    int min_width_, min_height_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GdkWindowState state_ = GdkWindowState(0);
    GdkEvent* press_ = nullptr;
    bool button_down_ = false;
    bool drag_armed_ = false;
    Size pending_size_;
    GdkPixbuf* base_icon_ = nullptr;
    bool base_captured_ = false;
    bool badge_shown_ = false;
    std::string origin_uri_;
    std::string origin_ = "null";
};

GtkBackend::GtkBackend(BackendOptions options) : options_(std::move(options)) {}

GtkBackend::~GtkBackend() {
    windows_.clear();
    local_instance_.reset();
    if (context_) g_object_unref(context_);
    if (app_) g_object_unref(app_);
}

void GtkBackend::set_context_hook(ContextHook hook) { context_hook() = std::move(hook); }

bool GtkBackend::views_controlled_by_automation() { return static_cast<bool>(context_hook()); }

WebKitWebView* GtkBackend::main_view() const {
    for (const auto& w : windows_)
        if (w->label() == "main" && w->alive()) return w->view();
    return nullptr;
}

int GtkBackend::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    if (!g_application_command_line_get_is_remote(cmdline)) {
        // The running copy's own start.
        if (self->on_ready_) std::exchange(self->on_ready_, nullptr)();
        return 0;
    }
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
    std::vector<std::string> args(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(cmdline);
    if (self->on_forwarded_launch_) self->on_forwarded_launch_(args, cwd ? cwd : "");
    return 0;
}

bool GtkBackend::claim_without_bus(const RunOptions& options) {
    // No session bus: the same guarantee through a socket only this user can reach.
    auto path = LocalInstance::socket_path(options_.application_id);
    if (!path) {
        std::fprintf(stderr, "%s: no session bus and no usable $XDG_RUNTIME_DIR; running as a separate copy\n",
                     options_.application_id.c_str());
        return false;
    }
    gchar* cwd = g_get_current_dir();
    const bool forwarded = LocalInstance::forward(*path, options.argv, cwd);
    g_free(cwd);
    if (forwarded) return true;
    local_instance_ = std::make_unique<LocalInstance>();
    if (!local_instance_->listen(*path, on_forwarded_launch_)) {
        local_instance_.reset();
        std::fprintf(stderr, "%s: no session bus and %s cannot be created; running as a separate copy\n",
                     options_.application_id.c_str(), path->c_str());
        return false;
    }
    std::fprintf(stderr, "%s: no session bus; the single running copy is kept through %s\n",
                 options_.application_id.c_str(), path->c_str());
    return false;
}

int GtkBackend::run(const RunOptions& options, const std::function<void()>& on_ready) {
    on_ready_ = on_ready;
    on_forwarded_launch_ = options.on_forwarded_launch;
    // Without a display GTK would exit on its own; report it as a failure of running instead.
    if (!gtk_init_check(nullptr, nullptr)) throw PlatformError("cannot open the display");
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!options.single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    app_ = gtk_application_new(options_.application_id.c_str(), flags);
    if (!app_) throw PlatformError("the application object could not be created");
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);

    if (options.single_instance) {
        GError* error = nullptr;
        if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
            std::fprintf(stderr, "%s: cannot register with the session bus (%s); running as a separate copy\n",
                         options_.application_id.c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
        } else if (!g_application_get_is_remote(G_APPLICATION(app_)) &&
                   !g_application_get_dbus_connection(G_APPLICATION(app_))) {
            if (claim_without_bus(options)) return 0;
        }
    }

    // Only the single-instance guard looks at the arguments; the program has no options.
    std::vector<char*> argv;
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>("korvane-fraktionen-app"));
    argv.push_back(nullptr);
    const int status = g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size() - 1), argv.data());
    return status != 0 ? status : exit_status_;
}

WebKitWebContext* GtkBackend::ensure_context(const WebViewOptions& web) {
    if (context_) return context_;
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", web.data_dir.c_str(), "base-cache-directory", web.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    use_single_page_cache_model(context_);
    // Cookies reach the disk only with an explicit persistent store.
    const std::string cookies = web.data_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);

    serve_ = web.serve;
    webkit_web_context_register_uri_scheme(context_, web.scheme.c_str(), on_scheme_request, &serve_, nullptr);
#ifdef KORVANE_DEV_CA
    trust_dev_server_certificate(context_, KORVANE_DEV_CA);
#endif
    if (auto& hook = context_hook()) hook(*this, context_);
    return context_;
}

Window& GtkBackend::create_window(const config::WindowConfig& config, const WebViewOptions& web) {
    WebKitWebContext* context = ensure_context(web);
    windows_.push_back(std::make_unique<GtkWindowImpl>(*this, config, context, web));
    return *windows_.back();
}

std::vector<Window*> GtkBackend::windows() const {
    std::vector<Window*> out;
    for (const auto& w : windows_)
        if (w->alive()) out.push_back(w.get());
    return out;
}

std::vector<Monitor> GtkBackend::monitors() const {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
    return out;
}

std::optional<Monitor> GtkBackend::primary_monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    return monitor_info(m);
}

std::optional<Monitor> GtkBackend::monitor_at(int x, int y) const {
    for (const auto& m : monitors())
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width && y < m.position.y + m.size.height)
            return m;
    return std::nullopt;
}

Position GtkBackend::cursor_position() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x, y};
}

Image GtkBackend::decode_image(const std::vector<uint8_t>& bytes) const {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kPng || !std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        throw PlatformError("the bytes are not a PNG image");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) throw PlatformError("PNG images cannot be decoded on this system");
    bool too_big = false;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                         if (w > kMaxImageSide || h > kMaxImageSide) {
                             *static_cast<bool*>(flag) = true;
                             gdk_pixbuf_loader_set_size(l, 1, 1);
                         }
                     }),
                     &too_big);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    std::string reason = error ? error->message : "the PNG image is damaged";
    g_clear_error(&error);
    GdkPixbuf* pixbuf = (written && closed) ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (too_big) {
        g_object_unref(loader);
        throw PlatformError("the image is larger than 8192 × 8192 pixels");
    }
    if (!pixbuf) {
        g_object_unref(loader);
        throw PlatformError("cannot decode the PNG image: " + reason);
    }
    Image image = image_from_pixbuf(pixbuf);
    g_object_unref(loader);
    return image;
}

Image GtkBackend::load_image(const std::string& path) const {
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
        std::string reason = error ? error->message : "cannot read the file";
        g_clear_error(&error);
        throw PlatformError(reason);
    }
    std::vector<uint8_t> bytes(contents, contents + length);
    g_free(contents);
    return decode_image(bytes);
}

namespace {

struct LaunchJob {
    std::function<void(std::string)> done;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<LaunchJob*>(data);
    GError* error = nullptr;
    std::string text;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) text = error ? error->message : "cannot open the URL";
    g_clear_error(&error);
    job->done(text);
    delete job;
}

void launch_default(const std::string& uri, std::function<void(std::string)> done) {
    GdkDisplay* display = gdk_display_get_default();
    GdkAppLaunchContext* ctx = display ? gdk_display_get_app_launch_context(display) : nullptr;
    // GIO finds the user's handler for the scheme and starts it directly; no shell is involved.
    g_app_info_launch_default_for_uri_async(uri.c_str(), ctx ? G_APP_LAUNCH_CONTEXT(ctx) : nullptr, nullptr, on_launched,
                                            new LaunchJob{std::move(done)});
    if (ctx) g_object_unref(ctx);
}

}  // namespace

void GtkBackend::open_uri(const std::string& uri, std::function<void(std::string error)> done) {
    launch_default(uri, std::move(done));
}

void GtkBackend::reveal_file(const std::string& path, std::function<void(std::string error)> done) {
    GFile* file = g_file_new_for_path(path.c_str());
    GFile* parent = g_file_get_parent(file);
    gchar* uri = g_file_get_uri(parent ? parent : file);
    const std::string target = uri;
    g_free(uri);
    if (parent) g_object_unref(parent);
    g_object_unref(file);
    launch_default(target, std::move(done));
}

std::string GtkBackend::engine_version() const {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
}

void GtkBackend::quit(int status) {
    exit_status_ = status;
    if (app_) g_application_quit(G_APPLICATION(app_));
}

}  // namespace korvane::platform::gtk

namespace korvane::platform {

std::unique_ptr<Backend> create_backend(const BackendOptions& options) {
    return std::make_unique<gtk::GtkBackend>(options);
}

}  // namespace korvane::platform
