#include "platform/gtk/gtk_backend.hpp"
#include "app/log.hpp"
#include "platform/gtk/dev_tls.hpp"
#include "config/app_icons.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/gtk/desktop_notifications.hpp"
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
    if (log::debug_enabled())
        log::debug("app protocol: " + std::to_string(answer.status) + " " + (path ? path : "/"));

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

// --- Keeping the main frame on the app -------------------------------------------------------

// Whether `uri` is a document of the app's origin (blob addresses that the app made included).
bool is_app_document(const char* uri, const std::string& app_origin) {
    if (!uri) return false;
    std::string_view u(uri);
    if (u.starts_with("blob:")) u.remove_prefix(5);
    return origin_of(std::string(u).c_str()) == app_origin;
}

// Whether any frame may be asked to load `uri`: web pages (a frame may show one; what the main
// frame gets is checked again when the answer arrives) and the empty documents frames start with.
// Local files, data and every other scheme are loaded by no frame.
bool frame_may_load(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    const bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
    const bool empty = uri && (g_str_equal(uri, "about:blank") || g_str_equal(uri, "about:srcdoc"));
    return web || empty;
}

// Mail and phone addresses: nothing in the window loads them, but a click on one is meant for the
// system's handler (they are in the link opener's scope).
bool handed_to_system(const char* uri) {
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    return scheme && (g_str_equal(scheme, "mailto") || g_str_equal(scheme, "tel"));
}

// Where the main frame was about to go instead of the app: addresses of the link opener's scope
// (web, mail, phone) open with the system's handler, everything else is dropped.
void send_outside(GtkBackend& backend, const char* uri, const char* what) {
    const std::string address = uri ? uri : "";
    const char* scheme = g_uri_peek_scheme(address.c_str());
    const bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
    if (!web && !handed_to_system(address.c_str())) {
        log::debug(std::string(what) + " to " + address + " dropped: the window only shows the app");
        return;
    }
    log::debug(std::string(what) + " to " + address + " handed to the system's handler");
    backend.open_uri(address, [address](std::string error) {
        if (!error.empty()) log::error("opening " + address + " failed: " + error);
    });
}

// --- Activation ------------------------------------------------------------------------------

// The time of the user's action that a startup notification id carries ("…_TIME<time>").
guint32 time_from_startup_id(const std::string& id) {
    const size_t at = id.rfind("_TIME");
    if (at == std::string::npos) return GDK_CURRENT_TIME;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(id.c_str() + at + 5, &end, 10);
    if (errno != 0 || end == id.c_str() + at + 5) return GDK_CURRENT_TIME;
    return static_cast<guint32>(value);
}

// Brings the window to the front on behalf of the start that asked: the desktop's focus-stealing
// prevention allows it only with the activation token or startup notification id of that start.
void present_with_activation(GtkWindow* window, const std::string& token) {
    if (token.empty()) {
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        return;
    }
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        // Presenting with the token set asks the compositor to activate the window with it.
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        return;
    }
#endif
    // X11: the id names the launch, and its time is when the user asked.
    gtk_window_set_startup_id(window, token.c_str());
    gtk_window_present_with_time(window, time_from_startup_id(token));
}

// --- Resize border ---------------------------------------------------------------------------

// Width of the band along the window's edges that resizes it when the desktop draws no frame.
constexpr int kResizeBorder = 5;
// Along an edge, this close to a corner the corner resizes both ways.
constexpr int kResizeCorner = 16;

std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height) {
    const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
    const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
    if (!left && !right && !top && !bottom) return std::nullopt;
    const bool near_left = x < kResizeCorner, near_right = x >= width - kResizeCorner;
    const bool near_top = y < kResizeCorner, near_bottom = y >= height - kResizeCorner;
    if ((top && near_left) || (left && near_top)) return GDK_WINDOW_EDGE_NORTH_WEST;
    if ((top && near_right) || (right && near_top)) return GDK_WINDOW_EDGE_NORTH_EAST;
    if ((bottom && near_left) || (left && near_bottom)) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if ((bottom && near_right) || (right && near_bottom)) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top) return GDK_WINDOW_EDGE_NORTH;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (left) return GDK_WINDOW_EDGE_WEST;
    return GDK_WINDOW_EDGE_EAST;
}

const char* resize_cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
        case GDK_WINDOW_EDGE_NORTH: return "n-resize";
        case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
        case GDK_WINDOW_EDGE_WEST: return "w-resize";
        default: return "e-resize";
    }
}

// --- Drops -----------------------------------------------------------------------------------

// What was dragged in: local files become paths, anything else that is an address stays one.
void sort_dropped(const std::vector<std::string>& uris, DragEvent& event) {
    for (const auto& uri : uris) {
        if (uri.empty() || uri[0] == '#') continue;
        gchar* path = g_str_has_prefix(uri.c_str(), "file:") ? g_filename_from_uri(uri.c_str(), nullptr, nullptr) : nullptr;
        if (path) event.paths.emplace_back(path);
        else if (g_uri_is_valid(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) event.urls.push_back(uri);
        g_free(path);
    }
}

std::vector<std::string> uris_of(GtkSelectionData* data) {
    std::vector<std::string> out;
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** u = uris; *u; ++u) out.emplace_back(*u);
        g_strfreev(uris);
    } else if (guchar* text = gtk_selection_data_get_text(data)) {
        gchar** lines = g_strsplit(reinterpret_cast<const char*>(text), "\n", -1);
        for (gchar** l = lines; *l; ++l) out.emplace_back(g_strstrip(*l));
        g_strfreev(lines);
        g_free(text);
    }
    return out;
}

}  // namespace

class GtkWindowImpl final : public Window {
public:
    // The web view, already loading its start page; `open_window` puts it into its window. The
    // two steps may lie apart, so the page loads while the rest of the program starts.
    GtkWindowImpl(GtkBackend& backend, const config::WindowConfig& config, WebKitWebContext* context,
                  const WebViewOptions& web)
        : backend_(backend), label_(config.label), bridge_(web.bridge), decorated_(config.decorations),
          min_width_(config.min_width), min_height_(config.min_height), start_url_(web.start_url),
          app_origin_(web.app_origin), on_drag_(web.on_drag) {
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        if (bridge_.script && bridge_.on_call) install_bridge(content, web.app_origin);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                             content, "is-controlled-by-automation",
                                             GtkBackend::views_controlled_by_automation(), nullptr));
        g_object_unref(content);
        // Ours until a window holds it.
        g_object_ref_sink(view_);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        apply_single_page_settings(settings);
        webkit_settings_set_enable_javascript(settings, TRUE);
#ifndef NDEBUG
        webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
        // The minimum applies to the content, so neither an edge drag nor a size command can go below it.
        gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);

        install_navigation_guard();
        install_drop_handling();
        install_crash_recovery();
        connect_view_signals();

        webkit_web_view_load_uri(view_, web.start_url.c_str());
    }

    // Creates the window around the web view and shows it when the configuration says so.
    void open_window(const config::WindowConfig& config) {
        window_ = GTK_WINDOW(gtk_application_window_new(backend_.application()));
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
                resize_border_ = config.resizable;
            }
        }
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_object_unref(view_);  // the window holds it now
        view_in_window_ = true;
        gtk_widget_show(GTK_WIDGET(view_));
        if (config.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
        gtk_window_set_focus_on_map(window_, config.focus);
        gtk_window_set_accept_focus(window_, TRUE);

        name_window_after_application();
        if (resize_border_) install_resize_border();
        connect_window_signals();

        if (config.visible) {
            reveal_pending_ = true;
            focus_on_reveal_ = config.focus;
            if (page_loaded_) reveal();
            else
                reveal_timer_ = g_timeout_add(kRevealAtTheLatestMs, +[](gpointer p) -> gboolean {
                    auto* self = static_cast<GtkWindowImpl*>(p);
                    self->reveal_timer_ = 0;
                    self->reveal();
                    return G_SOURCE_REMOVE;
                }, this);
        }
    }

    ~GtkWindowImpl() override {
        if (reveal_timer_) g_source_remove(reveal_timer_);
        // A view that never got its window (a second start) goes with this object.
        if (view_ && !view_in_window_) {
            gtk_widget_destroy(GTK_WIDGET(view_));
            g_object_unref(view_);
        }
        if (base_icon_) g_object_unref(base_icon_);
        if (press_) gdk_event_free(press_);
        if (drag_.leave_source) g_source_remove(drag_.leave_source);
        if (page_cursor_) g_object_unref(page_cursor_);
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

    uint64_t page_generation() const override { return page_generation_; }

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

    void show_and_focus(const std::string& activation_token) override {
        if (!window_) return;
        cancel_reveal();
        gtk_widget_show(GTK_WIDGET(window_));
        gtk_window_deiconify(window_);
        present_with_activation(window_, activation_token);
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
    // A page that has not loaded by then shows in its window anyway.
    static constexpr guint kRevealAtTheLatestMs = 2000;

    // The window shows once its page has loaded (or failed to): until then it would show the
    // toolkit's light background where the page's dark one belongs, and painting that first frame
    // at full size, without a GPU, holds up the main loop just when the page asks for its scripts.
    void reveal() {
        if (!reveal_pending_ || !window_) return;
        cancel_reveal();
        gtk_widget_show(GTK_WIDGET(window_));
        if (focus_on_reveal_) gtk_window_present(window_);
        gtk_widget_grab_focus(GTK_WIDGET(view_));
    }

    void cancel_reveal() {
        reveal_pending_ = false;
        if (reveal_timer_) g_source_remove(reveal_timer_);
        reveal_timer_ = 0;
    }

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

    // The window's class (X11) and application id (Wayland) are the application identifier, which
    // the installed desktop entry is named after: the desktop then shows the program's icon.
    void name_window_after_application() {
        g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                             [[maybe_unused]] auto* self = static_cast<GtkWindowImpl*>(p);
#ifdef GDK_WINDOWING_WAYLAND
                             GdkWindow* gdk = gtk_widget_get_window(w);
                             if (gdk && GDK_IS_WAYLAND_WINDOW(gdk))
                                 gdk_wayland_window_set_application_id(gdk, self->backend_.options().application_id.c_str());
#else
                             (void)w;
#endif
                         }),
                         this);
    }

    // The main frame never leaves the app. Navigations are checked when they are asked for (every
    // frame: nothing but web pages and empty documents), when the answer arrives (the main frame:
    // only the app's own documents) and when a document is committed (a last line that goes back
    // to the app). Popups never open a web view.
    void install_navigation_guard() {
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                             send_outside(self->backend_, request ? webkit_uri_request_get_uri(request) : nullptr, "popup");
                             return static_cast<GtkWidget*>(nullptr);
                         }),
                         this);
        g_signal_connect(view_, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer p) {
                             // No error page under another origin's address.
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             return static_cast<gboolean>(!is_app_document(uri, self->app_origin_));
                         }),
                         this);
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (event != WEBKIT_LOAD_COMMITTED) return;
                             const char* uri = webkit_web_view_get_uri(v);
                             if (is_app_document(uri, self->app_origin_)) return;
                             log::error(std::string("the window showed ") + (uri ? uri : "(nothing)") +
                                        "; going back to the app");
                             webkit_web_view_load_uri(v, self->start_url_.c_str());
                         }),
                         this);
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer p) {
        auto* self = static_cast<GtkWindowImpl*>(p);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            if (is_app_document(uri, self->app_origin_)) return FALSE;
            webkit_policy_decision_ignore(decision);
            send_outside(self->backend_, uri, "navigation");
            return TRUE;
        }
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            send_outside(self->backend_, uri, "popup");
            return TRUE;
        }
        if (is_app_document(uri, self->app_origin_) || frame_may_load(uri)) return FALSE;
        webkit_policy_decision_ignore(decision);
        // A clicked mail or phone link; a script that merely moves there opens nothing.
        if (handed_to_system(uri) && action && webkit_navigation_action_is_user_gesture(action)) {
            send_outside(self->backend_, uri, "link");
            return TRUE;
        }
        log::debug(std::string("navigation to ") + (uri ? uri : "(nothing)") + " dropped: the window only shows the app");
        return TRUE;
    }

    // The host takes every drop on the window itself: the web view never loads a dropped file or
    // link. Drags become events for the page instead.
    void install_drop_handling() {
        GtkWidget* v = GTK_WIDGET(view_);
        GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_uri_targets(targets, 0);
        gtk_target_list_add_text_targets(targets, 1);
        gtk_drag_dest_set(v, GtkDestDefaults(0), nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
        gtk_drag_dest_set_target_list(v, targets);
        gtk_target_list_unref(targets);
        // These run before the web view's own handlers and end the signal there.
        g_signal_connect(v, "drag-motion", G_CALLBACK(on_drag_motion), this);
        g_signal_connect(v, "drag-leave", G_CALLBACK(on_drag_leave), this);
        g_signal_connect(v, "drag-drop", G_CALLBACK(on_drag_drop), this);
        g_signal_connect(v, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
    }

    void report_drag(DragEvent::Kind kind) {
        if (!on_drag_ || !window_) return;
        DragEvent event;
        event.kind = kind;
        if (kind == DragEvent::Kind::Enter || kind == DragEvent::Kind::Drop) {
            event.paths = drag_.data.paths;
            event.urls = drag_.data.urls;
        }
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
        event.x = drag_.x * scale;
        event.y = drag_.y * scale;
        on_drag_(*this, event);
    }

    void ask_for_drag_data(GtkWidget* widget, GdkDragContext* context, guint time) {
        GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
        if (target != GDK_NONE) gtk_drag_get_data(widget, context, target, time);
        else if (drag_.dropping) gtk_drag_finish(context, FALSE, FALSE, time);
    }

    static gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer p) {
        auto* self = static_cast<GtkWindowImpl*>(p);
        g_signal_stop_emission_by_name(widget, "drag-motion");
        if (self->drag_.leave_source) {
            // Still the same drag: the leave that came before this motion did not end it.
            g_source_remove(self->drag_.leave_source);
            self->drag_.leave_source = 0;
        }
        const bool moved = x != self->drag_.x || y != self->drag_.y;
        self->drag_.x = x;
        self->drag_.y = y;
        if (self->drag_.context != context) {
            self->drag_ = DragState{context, false, false, {}, x, y, 0};
            self->ask_for_drag_data(widget, context, time);
        } else if (self->drag_.have_data && moved) {
            self->report_drag(DragEvent::Kind::Over);
        }
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    static void on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer p) {
        auto* self = static_cast<GtkWindowImpl*>(p);
        g_signal_stop_emission_by_name(widget, "drag-leave");
        // A drop follows its leave at once; only a leave without one ends the drag.
        if (self->drag_.context && !self->drag_.leave_source)
            self->drag_.leave_source = g_idle_add(
                [](gpointer q) {
                    auto* me = static_cast<GtkWindowImpl*>(q);
                    me->drag_.leave_source = 0;
                    if (me->drag_.context && !me->drag_.dropping) {
                        if (me->drag_.have_data) me->report_drag(DragEvent::Kind::Leave);
                        me->drag_ = DragState{};
                    }
                    return G_SOURCE_REMOVE;
                },
                self);
    }

    static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer p) {
        auto* self = static_cast<GtkWindowImpl*>(p);
        g_signal_stop_emission_by_name(widget, "drag-drop");
        if (self->drag_.leave_source) {
            g_source_remove(self->drag_.leave_source);
            self->drag_.leave_source = 0;
        }
        if (self->drag_.context != context) self->drag_ = DragState{context, false, false, {}, x, y, 0};
        self->drag_.x = x;
        self->drag_.y = y;
        self->drag_.dropping = true;
        self->ask_for_drag_data(widget, context, time);
        return TRUE;
    }

    static void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                      guint, guint time, gpointer p) {
        auto* self = static_cast<GtkWindowImpl*>(p);
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        if (self->drag_.context != context) return;
        const bool entering = !self->drag_.have_data;
        if (entering) {
            sort_dropped(uris_of(data), self->drag_.data);
            self->drag_.have_data = true;
            self->report_drag(DragEvent::Kind::Enter);
        }
        if (self->drag_.dropping) {
            self->report_drag(DragEvent::Kind::Drop);
            gtk_drag_finish(context, TRUE, FALSE, time);
            self->drag_ = DragState{};
        }
    }

    // When the web content process dies, the app page is loaded again, once: a process that dies
    // again within seconds is not restarted in a loop; a native message offers the way out.
    void install_crash_recovery() {
        g_signal_connect(view_, "web-process-terminated",
                         G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                             ++self->page_generation_;
                             if (self->bridge_.on_page_gone) self->bridge_.on_page_gone(*self);
                             const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                                                                                                   : "ended unexpectedly";
                             const gint64 now = g_get_monotonic_time();
                             const bool again = self->last_crash_ != 0 && now - self->last_crash_ < kCrashLoopWindow;
                             self->last_crash_ = now;
                             if (again) {
                                 log::error(std::string("the web content process ") + why +
                                            " again within seconds; not loading the app page again");
                                 self->show_crash_message();
                                 return;
                             }
                             log::error(std::string("the web content process ") + why + "; loading the app page again");
                             webkit_web_view_load_uri(v, self->start_url_.c_str());
                         }),
                         this);
    }

    // A second death this soon after the first is taken for a loop.
    static constexpr gint64 kCrashLoopWindow = 30 * G_USEC_PER_SEC;
    static constexpr int kReload = 1;

    void show_crash_message() {
        if (crash_dialog_ || !window_) return;
        reveal();
        crash_dialog_ = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "Die Anzeige wurde wiederholt unerwartet beendet.");
        gtk_window_set_title(GTK_WINDOW(crash_dialog_), "Korvane Zuriduradi – Fehler");
        gtk_message_dialog_format_secondary_text(
            GTK_MESSAGE_DIALOG(crash_dialog_),
            "Korvane Zuriduradi kann die Oberfläche im Moment nicht anzeigen. Du kannst es noch einmal versuchen "
            "oder das Programm beenden.");
        gtk_dialog_add_buttons(GTK_DIALOG(crash_dialog_), "Erneut versuchen", kReload, "Beenden", GTK_RESPONSE_CLOSE,
                               nullptr);
        gtk_dialog_set_default_response(GTK_DIALOG(crash_dialog_), GTK_RESPONSE_CLOSE);
        g_signal_connect(crash_dialog_, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             gtk_widget_destroy(GTK_WIDGET(dialog));
                             self->crash_dialog_ = nullptr;
                             if (response == kReload && self->view_) {
                                 self->last_crash_ = g_get_monotonic_time();
                                 webkit_web_view_load_uri(self->view_, self->start_url_.c_str());
                                 return;
                             }
                             self->backend_.quit(1);
                         }),
                         this);
        gtk_widget_show_all(crash_dialog_);
        gtk_window_present(GTK_WINDOW(crash_dialog_));
    }

    // Without a compositing window manager the window has no frame and no shadow to grab: a thin
    // band along the view's edges resizes it instead (the minimum size still holds).
    void install_resize_border() {
        GtkWidget* v = GTK_WIDGET(view_);
        gtk_widget_add_events(v, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_LEAVE_NOTIFY_MASK);
        g_signal_connect(v, "motion-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventMotion* e, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             const auto edge = self->border_edge_at(w, e->x, e->y);
                             if (edge != self->border_edge_) self->show_border_cursor(w, edge);
                             // The page does not see the pointer on the border.
                             return static_cast<gboolean>(edge.has_value() && !(e->state & GDK_BUTTON1_MASK));
                         }),
                         this);
        g_signal_connect(v, "leave-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventCrossing*, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (self->border_edge_) self->show_border_cursor(w, std::nullopt);
                             return FALSE;
                         }),
                         this);
        g_signal_connect(v, "button-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (e->button != GDK_BUTTON_PRIMARY || e->type != GDK_BUTTON_PRESS) return gboolean(FALSE);
                             const auto edge = self->border_edge_at(w, e->x, e->y);
                             if (!edge) return gboolean(FALSE);
                             gtk_window_begin_resize_drag(self->window_, *edge, GDK_BUTTON_PRIMARY, static_cast<int>(e->x_root),
                                                          static_cast<int>(e->y_root), e->time);
                             return gboolean(TRUE);
                         }),
                         this);
    }

    std::optional<GdkWindowEdge> border_edge_at(GtkWidget* widget, double x, double y) const {
        if (!window_ || !gtk_window_get_resizable(window_)) return std::nullopt;
        if (state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED)) return std::nullopt;
        return resize_edge_at(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    }

    void show_border_cursor(GtkWidget* widget, std::optional<GdkWindowEdge> edge) {
        GdkWindow* gdk = gtk_widget_get_window(widget);
        if (!gdk) return;
        if (!border_edge_) {
            // Keep the page's cursor to put back when the pointer leaves the border.
            if (page_cursor_) g_object_unref(page_cursor_);
            page_cursor_ = gdk_window_get_cursor(gdk);
            if (page_cursor_) g_object_ref(page_cursor_);
        }
        border_edge_ = edge;
        if (edge) {
            GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), resize_cursor_name(*edge));
            gdk_window_set_cursor(gdk, cursor);
            if (cursor) g_object_unref(cursor);
        } else {
            gdk_window_set_cursor(gdk, page_cursor_);
            if (page_cursor_) g_object_unref(page_cursor_);
            page_cursor_ = nullptr;
        }
    }

    void connect_window_signals() {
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
    }

    void connect_view_signals() {
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer p) {
                             auto* self = static_cast<GtkWindowImpl*>(p);
                             if (event == WEBKIT_LOAD_COMMITTED) ++self->page_generation_;
                             if (event == WEBKIT_LOAD_COMMITTED && self->bridge_.on_page_gone) self->bridge_.on_page_gone(*self);
                             if (event == WEBKIT_LOAD_FINISHED) {
                                 // The start-up benchmark reads this line (KORVANE_LOG=debug) to time the
                                 // boot document; it comes before the window shows.
                                 if (log::debug_enabled())
                                     log::debug(std::string("load finished: ") + webkit_web_view_get_uri(v));
                                 self->page_loaded_ = true;
                                 self->reveal();
                             }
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
    std::string start_url_;
    std::string app_origin_;
    std::function<void(Window&, const DragEvent&)> on_drag_;
    uint64_t page_generation_ = 0;
    gint64 last_crash_ = 0;  // monotonic time of the content process's last death
    GtkWidget* crash_dialog_ = nullptr;
    bool resize_border_ = false;
    std::optional<GdkWindowEdge> border_edge_;  // the edge under the pointer
    GdkCursor* page_cursor_ = nullptr;          // the page's cursor while a resize cursor shows
    struct DragState {
        GdkDragContext* context = nullptr;  // the drag in progress over the view
        bool have_data = false;
        bool dropping = false;
        DragEvent data;  // paths and addresses of the drag
        int x = 0, y = 0;
        guint leave_source = 0;
    } drag_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool view_in_window_ = false;
    bool page_loaded_ = false;      // the first load has finished (or failed)
    bool reveal_pending_ = false;   // the window waits for that to show
    bool focus_on_reveal_ = false;
    guint reveal_timer_ = 0;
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
    early_window_.reset();
    windows_.clear();
    local_instance_.reset();
    notifications_.reset();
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

namespace {

// The activation this start was given by the desktop: a startup notification id (X11) or an
// activation token (Wayland). GTK forwards DESKTOP_STARTUP_ID to the running copy on its own, so a
// Wayland token is passed on under that name too. Read before GTK opens the display, which takes
// the variable out of the environment.
std::string take_activation_token() {
    const char* startup = std::getenv("DESKTOP_STARTUP_ID");
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    std::string out = startup && *startup ? startup : token && *token ? token : "";
    if (!out.empty() && !(startup && *startup)) g_setenv("DESKTOP_STARTUP_ID", out.c_str(), TRUE);
    // Programs this one starts must not reuse it.
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    return out;
}

// Settings that must be made before GTK opens the display.
void prepare_display(const std::string& application_id) {
    // The window's class (X11) and application id (Wayland) name the desktop entry.
    g_set_prgname(application_id.c_str());
    // X11 (through XWayland on a Wayland desktop) where both are there: only X11 lets a program
    // centre its window, keep a minimum size on an edge drag, badge its icon and ask for
    // attention. GDK_BACKEND still decides when the user sets it.
    gdk_set_allowed_backends("x11,wayland");
}

}  // namespace

int GtkBackend::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self_ptr) {
    auto* self = static_cast<GtkBackend*>(self_ptr);
    if (!g_application_command_line_get_is_remote(cmdline)) {
        // The running copy's own start.
        if (self->on_ready_) std::exchange(self->on_ready_, nullptr)();
        return 0;
    }
    Launch launch;
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
    launch.argv.assign(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(cmdline);
    launch.cwd = cwd ? cwd : "";
    if (GVariant* data = g_application_command_line_get_platform_data(cmdline)) {
        const char* token = nullptr;
        if (g_variant_lookup(data, "activation-token", "&s", &token) ||
            g_variant_lookup(data, "desktop-startup-id", "&s", &token))
            launch.activation_token = token;
        g_variant_unref(data);
    }
    if (self->on_forwarded_launch_) self->on_forwarded_launch_(launch);
    return 0;
}

bool GtkBackend::claim_without_bus(const RunOptions& options, const std::string& activation_token) {
    // No session bus: the same guarantee through a socket only this user can reach.
    const char* id = options_.application_id.c_str();
    auto dir = LocalInstance::directory(options_.application_id);
    if (!dir) {
        std::fprintf(stderr, "%s: no session bus and no usable $XDG_RUNTIME_DIR; running as a separate copy\n", id);
        return false;
    }
    Launch launch{options.argv, {}, activation_token};
    gchar* cwd = g_get_current_dir();
    launch.cwd = cwd;
    g_free(cwd);
    auto instance = std::make_unique<LocalInstance>();
    std::string note;
    switch (instance->claim(*dir, launch, on_forwarded_launch_, note)) {
        case LocalInstance::Outcome::Forwarded:
            return true;
        case LocalInstance::Outcome::Separate:
            std::fprintf(stderr, "%s: no session bus and %s; running as a separate copy\n", id, note.c_str());
            return false;
        case LocalInstance::Outcome::Primary:
            std::fprintf(stderr, "%s: no session bus; the single running copy is kept through %s\n", id,
                         instance->socket_path().c_str());
            local_instance_ = std::move(instance);
            return false;
    }
    return false;
}

int GtkBackend::run(const RunOptions& options, const std::function<void()>& on_ready) {
    on_ready_ = on_ready;
    on_forwarded_launch_ = options.on_forwarded_launch;
    prepare_display(options_.application_id);
    const std::string activation_token = take_activation_token();
    // Without a display GTK would exit on its own; report it as a failure of running instead.
    if (!gtk_init_check(nullptr, nullptr)) throw PlatformError("cannot open the display");
    // GTK's start-up derives the class from the program name (capitalised); the entry's is exact.
    gdk_set_program_class(options_.application_id.c_str());
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!options.single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    app_ = gtk_application_new(options_.application_id.c_str(), flags);
    if (!app_) throw PlatformError("the application object could not be created");
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
    // The notifications need the registered application (its bus connection and its actions).
    g_signal_connect(app_, "startup", G_CALLBACK(+[](GApplication* app, gpointer self_ptr) {
                         auto* self = static_cast<GtkBackend*>(self_ptr);
                         self->notifications_ = std::make_unique<DesktopNotifications>(app);
                         self->notifications_->on_activated(self->on_notification_activated_);
                     }), this);
    g_signal_connect(app_, "shutdown", G_CALLBACK(+[](GApplication*, gpointer self_ptr) {
                         auto* self = static_cast<GtkBackend*>(self_ptr);
                         if (self->notifications_) self->notifications_->withdraw_all();
                     }), this);
    // The page's content process starts now and boots while the single-instance check waits on
    // the session bus; by the time the window is created the page is on its way.
    if (options.early_window)
        early_window_ = std::make_unique<GtkWindowImpl>(*this, options.early_window->config,
                                                        ensure_context(options.early_window->web), options.early_window->web);

    if (options.single_instance) {
        GError* error = nullptr;
        if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
            std::fprintf(stderr, "%s: cannot register with the session bus (%s); running as a separate copy\n",
                         options_.application_id.c_str(), error ? error->message : "unknown error");
            g_clear_error(&error);
        } else if (!g_application_get_is_remote(G_APPLICATION(app_)) &&
                   !g_application_get_dbus_connection(G_APPLICATION(app_))) {
            if (claim_without_bus(options, activation_token)) return 0;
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
    std::unique_ptr<GtkWindowImpl> window;
    if (early_window_ && early_window_->label() == config.label) window = std::move(early_window_);
    else window = std::make_unique<GtkWindowImpl>(*this, config, ensure_context(web), web);
    window->open_window(config);
    windows_.push_back(std::move(window));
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
                         if (w > kMaxImageSide || h > kMaxImageSide || int64_t(w) * h > kMaxImagePixels) {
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
        throw PlatformError("the image is larger than " + std::to_string(kMaxImagePixels) + " pixels or " +
                            std::to_string(kMaxImageSide) + " pixels on a side");
    }
    if (!pixbuf) {
        g_object_unref(loader);
        throw PlatformError("cannot decode the PNG image: " + reason);
    }
    Image image = image_from_pixbuf(pixbuf);
    g_object_unref(loader);
    return image;
}

namespace {

// Reads a small regular file without ever blocking on what is not one: the file is opened without
// waiting (a pipe without a writer would hold open() forever) and checked before any byte is read.
std::vector<uint8_t> read_small_regular_file(const std::string& path, uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw PlatformError(path + ": " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw PlatformError(path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw PlatformError(path + " is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > limit)
        throw PlatformError(path + " is larger than " + std::to_string(limit) + " bytes");
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PlatformError(path + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
        // A file that grows while it is read is not read past the limit.
        if (got > limit) throw PlatformError(path + " is larger than " + std::to_string(limit) + " bytes");
        if (got == bytes.size()) bytes.resize(std::min<uint64_t>(bytes.size() * 2, limit + 1));
    }
    bytes.resize(got);
    return bytes;
}

struct ImageJob {
    const GtkBackend* backend;
    std::string path;
    std::function<void(std::optional<Image>, std::string)> done;
    std::optional<Image> image;
    std::string error;
};

}  // namespace

void GtkBackend::load_image(const std::string& path, std::function<void(std::optional<Image>, std::string)> done) {
    auto* job = new ImageJob{this, path, std::move(done), std::nullopt, {}};
    GTask* task = g_task_new(nullptr, nullptr,
                             [](GObject*, GAsyncResult* result, gpointer) {
                                 auto* j = static_cast<ImageJob*>(g_task_get_task_data(G_TASK(result)));
                                 j->done(std::move(j->image), std::move(j->error));
                             },
                             nullptr);
    g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<ImageJob*>(p); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
        auto* j = static_cast<ImageJob*>(data);
        try {
            j->image = j->backend->decode_image(read_small_regular_file(j->path, kMaxImageFileBytes));
        } catch (const std::exception& e) {
            j->error = e.what();
        }
        g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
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
    GFile* folder = parent ? parent : file;
    // Only a folder is opened: the parent of a path that runs through a file is that file, and
    // opening it would start whatever handles it.
    const bool is_folder = g_file_query_file_type(folder, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
    gchar* uri = g_file_get_uri(folder);
    gchar* shown = g_file_get_parse_name(folder);
    const std::string target = uri, name = shown;
    g_free(uri);
    g_free(shown);
    if (parent) g_object_unref(parent);
    g_object_unref(file);
    if (!is_folder) return done(name + " is not a folder");
    launch_default(target, std::move(done));
}

std::string GtkBackend::engine_version() const {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
           "." + std::to_string(webkit_get_micro_version());
}

void GtkBackend::show_notification(const DesktopNotification& notification) {
    if (!notifications_) throw PlatformError("no desktop notification service: the application is not registered");
    notifications_->show(notification);
}

void GtkBackend::withdraw_notification(const std::string& id) {
    if (notifications_) notifications_->withdraw(id);
}

void GtkBackend::on_notification_activated(std::function<void(const std::string& id)> activated) {
    on_notification_activated_ = std::move(activated);
    if (notifications_) notifications_->on_activated(on_notification_activated_);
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
