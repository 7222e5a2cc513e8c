/*
 * Starts a web view loading before it has a window, then moves it into a GTK toplevel that is
 * shown when the load ends or a timeout runs out. The constructor must run first and open_window()
 * once after it; the load may finish on either side of that call, so both paths end in reveal(),
 * which acts once. GTK's signals keep the cached state current: page generation, window state bits
 * and pending size. Closing clears window_ and view_, and the operations test window_ before
 * touching GTK. Sizes and positions are read in physical pixels but set in logical ones.
 */
#include "platform/gtk/web_window.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>

#include "platform/gtk/activation.hpp"
#include "platform/gtk/bridge_transport.hpp"
#include "platform/gtk/chrome.hpp"
#include "platform/gtk/crash_guard.hpp"
#include "platform/gtk/drop_target.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/monitors.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/taskbar.hpp"
#include "platform/gtk/web_view_settings.hpp"
#include "support/log.hpp"

namespace korvane::platform::gtk {

namespace {

// A page that has not loaded by then shows in its window anyway.
constexpr guint kRevealAtTheLatestMs = 2000;

}  // namespace

WebWindow::WebWindow(GtkBackend& backend, const config::WindowConfig& config, WebKitWebContext* context,
                     const WebViewOptions& web)
    : backend_(backend),
      label_(config.label),
      decorated_(config.decorations),
      min_width_(config.min_width),
      min_height_(config.min_height),
      on_page_gone_(web.bridge.on_page_gone) {
    // The content manager can only be given to a view at construction, so it comes first. The
    // bridge is built on it while view_ is still null, and is in place before any document loads.
    // Without both a script and a call handler there is no bridge.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (web.bridge.script && web.bridge.on_call)
        bridge_ = std::make_unique<BridgeTransport>(*this, content, web.bridge, web.app_origin);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                         "is-controlled-by-automation", GtkBackend::views_controlled_by_automation(), nullptr));
    g_object_unref(content);
    // Ours until a window holds it.
    g_object_ref_sink(view_);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    apply_single_page_settings(settings);
    // Set after the shared settings, so this value stands whatever they chose.
    webkit_settings_set_enable_javascript(settings, TRUE);
#ifndef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
    // The minimum applies to the content, so neither an edge drag nor a size command can go below it.
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);

    // The order is the order of their signal handlers: the navigation policy sees a committed
    // document before the window counts it as a new page.
    navigation_ = std::make_unique<NavigationPolicy>(
        *this, backend_.launcher(), NavigationRules(web.app_origin, web.frame_origins), web.app_origin, web.start_url);
    drops_ = std::make_unique<DropTarget>(*this, web.on_drag);
    crash_guard_ = std::make_unique<CrashGuard>(*this, web.start_url);
    connect_view_signals();
    // The window does not exist yet: these two get it later, through attach_window() in
    // open_window().
    chrome_ = std::make_unique<Chrome>(*this);
    taskbar_ = std::make_unique<Taskbar>(*this);

    // Last, so that the navigation policy and the load handler are in place before the first load
    // event.
    webkit_web_view_load_uri(view_, web.start_url.c_str());
}

WebWindow::~WebWindow() {
    // The timer holds a bare pointer to this object and must not fire after it is gone.
    if (reveal_timer_) g_source_remove(reveal_timer_);
    // A view that never got its window (a second start) goes with this object.
    if (view_ && !view_in_window_) {
        // Destroying the view makes GTK let go of it; the unref then gives back the reference the
        // constructor took. Once a window has held the view, that window owns it and neither step
        // may run here.
        gtk_widget_destroy(GTK_WIDGET(view_));
        g_object_unref(view_);
    }
}

// Call it once: it gives up the constructor's reference to the view. Title, size and visibility
// come from this configuration, while the label, the minimum size and what is_decorated() answers
// stay as the constructor read them.
void WebWindow::open_window(const config::WindowConfig& config) {
    window_ = GTK_WINDOW(gtk_application_window_new(backend_.application()));
    gtk_window_set_title(window_, std::string(config.title).c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    gtk_window_set_resizable(window_, config.resizable);
    bool resize_border = false;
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
            // A plain undecorated window has no frame edge to grab, so the chrome is told to
            // provide resizing if the window allows it. In the branch above GTK's client-side
            // frame has its own resize edges, and the flag stays false.
            resize_border = config.resizable;
        }
    }
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_object_unref(view_);  // the window holds it now
    view_in_window_ = true;
    // The window itself stays hidden. reveal() shows only the toplevel, not its children, so the
    // view has to be marked visible here.
    gtk_widget_show(GTK_WIDGET(view_));
    if (config.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    // With focus off, the window appears without taking the keyboard, but the user can still click
    // into it.
    gtk_window_set_focus_on_map(window_, config.focus);
    gtk_window_set_accept_focus(window_, TRUE);

    taskbar_->attach_window(window_);
    // Has to come before the window is shown, because showing realizes it and the name is set on
    // that signal.
    name_window_after_application();
    chrome_->attach_window(resize_border);
    connect_window_signals();

    if (config.visible) {
        reveal_pending_ = true;
        focus_on_reveal_ = config.focus;
        // The page may have finished before this window existed. Its reveal() did nothing then, as
        // none was pending, so the flag is checked here instead of waiting for an event that has
        // passed.
        if (page_loaded_) reveal();
        else
            reveal_timer_ = g_timeout_add(
                kRevealAtTheLatestMs,
                +[](gpointer p) -> gboolean {
                    auto* self = static_cast<WebWindow*>(p);
                    // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first;
                    // otherwise cancel_reveal() would remove it too.
                    self->reveal_timer_ = 0;
                    self->reveal();
                    return G_SOURCE_REMOVE;
                },
                this);
    }
}

// The window shows once its page has loaded (or failed to): until then it would show the
// toolkit's light background where the page's dark one belongs, and painting that first frame at
// full size, without a GPU, holds up the main loop just when the page asks for its scripts.
void WebWindow::reveal() {
    // Whichever comes first, the load or the timer, shows the window; later calls, such as those
    // after a reload, stop here.
    if (!reveal_pending_ || !window_) return;
    cancel_reveal();
    gtk_widget_show(GTK_WIDGET(window_));
    if (focus_on_reveal_) gtk_window_present(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::cancel_reveal() {
    reveal_pending_ = false;
    if (reveal_timer_) g_source_remove(reveal_timer_);
    reveal_timer_ = 0;
}

void WebWindow::page_replaced() {
    // Counted before the callback, so the callback already sees the new number. The start page's
    // commit makes it 1, a reload after that 2.
    ++page_generation_;
    if (on_page_gone_) on_page_gone_(*this);
}

void WebWindow::connect_view_signals() {
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer p) {
                         auto* self = static_cast<WebWindow*>(p);
                         // Until the commit the old document is still the one shown, so a
                         // navigation that is refused or fails earlier does not count as a new
                         // page.
                         if (event == WEBKIT_LOAD_COMMITTED) self->page_replaced();
                         if (event == WEBKIT_LOAD_FINISHED) {
                             // The start-up benchmark reads this line (KORVANE_LOG=debug) to time the
                             // boot document; it comes before the window shows.
                             if (log::debug_enabled()) log::debug(std::string("load finished: ") + webkit_web_view_get_uri(v));
                             // Set before reveal(), which does nothing if open_window() has not
                             // run yet; open_window() then reads this flag.
                             self->page_loaded_ = true;
                             self->reveal();
                         }
                     }),
                     this);
}

void WebWindow::connect_window_signals() {
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                         auto* self = static_cast<WebWindow*>(p);
                         const bool main = self->label_ == "main";
                         // Runs while window_ is still set, so the callback sees a window that is
                         // alive.
                         if (self->on_page_gone_) self->on_page_gone_(*self);
                         self->window_ = nullptr;
                         // The view goes down with its window. Null pointers make later calls
                         // no-ops and keep the destructor away from the view.
                         self->view_ = nullptr;
                         // Closing the main window ends the program.
                         if (main) self->backend_.quit(0);
                     }),
                     this);
    // The window system reports state changes only through this event, so the bits are kept for
    // the is_...() queries. FALSE lets other handlers see the event too.
    g_signal_connect(window_, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer p) {
                         static_cast<WebWindow*>(p)->state_ = e->new_window_state;
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer p) {
                         // The window has its real geometry now, so center() goes back to asking
                         // GTK for the size.
                         static_cast<WebWindow*>(p)->pending_size_ = {};
                         return FALSE;
                     }),
                     this);
}

// The window's class (X11) and application id (Wayland) are the application identifier, which
// the installed desktop entry is named after: the desktop then shows the program's icon.
void WebWindow::name_window_after_application() {
    // The GDK window that carries the id exists only from this signal on.
    g_signal_connect(window_, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                         [[maybe_unused]] auto* self = static_cast<WebWindow*>(p);
#ifdef GDK_WINDOWING_WAYLAND
                         GdkWindow* gdk = gtk_widget_get_window(w);
                         // A build with Wayland support can also run on X11, so the kind of window
                         // is checked at run time.
                         if (gdk && GDK_IS_WAYLAND_WINDOW(gdk))
                             gdk_wayland_window_set_application_id(gdk, self->backend_.options().application_id.c_str());
#else
                         (void)w;
#endif
                     }),
                     this);
}

void WebWindow::deliver(uint64_t channel, const std::string& json_message) {
    // Without a bridge the message is dropped.
    if (bridge_) bridge_->deliver(channel, json_message);
}

void WebWindow::start_dragging() { chrome_->start_dragging(); }

void WebWindow::toggle_maximize() {
    if (!window_) return;
    // Goes by the last state the window system reported, not by the last request, which may still
    // be under way.
    if (is_maximized()) gtk_window_unmaximize(window_);
    else gtk_window_maximize(window_);
}

void WebWindow::minimize() {
    if (window_) gtk_window_iconify(window_);
}

void WebWindow::close() {
    // Works like the close button: GTK sends a delete event later from the main loop, and the
    // destroy handler does the clearing up.
    if (window_) gtk_window_close(window_);
}

void WebWindow::show_and_focus(const std::string& activation_token) {
    if (!window_) return;
    // Shows the window at once, even if its page is still loading or it was configured hidden.
    // Dropping the pending reveal keeps the end of the load from presenting it a second time.
    cancel_reveal();
    gtk_widget_show(GTK_WIDGET(window_));
    gtk_window_deiconify(window_);
    present_with_activation(window_, activation_token);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

double WebWindow::scale_factor() const { return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0; }

Size WebWindow::inner_size() const {
    if (!window_) return {};
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    // GTK measures in logical pixels: a view of 800 × 600 at scale 2 gives 1600 × 1200. An
    // unrealized view has no useful allocation yet, so the window's own size is used below.
    if (gtk_widget_get_realized(GTK_WIDGET(view_))) {
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
        return {a.width * scale, a.height * scale};
    }
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    return {w * scale, h * scale};
}

Size WebWindow::outer_size() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    // Frame extents need a GDK window; before that the content size is the best answer, and a
    // closed window gives 0 × 0.
    if (!gdk) return inner_size();
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {r.width * scale, r.height * scale};
}

Position WebWindow::inner_position() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (!gdk) return {};
    int ox = 0, oy = 0, vx = 0, vy = 0;
    gdk_window_get_origin(gdk, &ox, &oy);
    // The view may sit inside the window's client-side frame, so its offset is added before
    // scaling: origin (100, 50) plus offset (10, 20) at scale 2 gives (220, 140).
    gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window_), 0, 0, &vx, &vy);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {(ox + vx) * scale, (oy + vy) * scale};
}

Position WebWindow::outer_position() const {
    GdkWindow* gdk = window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr;
    if (!gdk) return {};
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return {r.x * scale, r.y * scale};
}

void WebWindow::set_size(int width, int height) {
    if (!window_) return;
    // Each side is raised to its minimum separately: with a minimum of 400 × 300, a request for
    // 200 × 500 becomes 400 × 500. The result is kept for a center() call that follows before the
    // resize arrives.
    pending_size_ = {std::max(width, min_width_), std::max(height, min_height_)};
    gtk_window_resize(window_, pending_size_.width, pending_size_.height);
}

void WebWindow::set_position(int x, int y) {
    if (window_) gtk_window_move(window_, x, y);
}

void WebWindow::center() {
    if (!window_) return;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // An unrealized window is on no monitor yet, so the primary one is taken. A display need not
    // name a primary, hence the first monitor as the last resort.
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle work;
    gdk_monitor_get_workarea(monitor, &work);
    // A resize asked for just before may not have reached the window yet: centre the size it will have.
    int w = 0, h = 0;
    gtk_window_get_size(window_, &w, &h);
    // A width of zero means no resize is pending.
    if (pending_size_.width > 0) {
        w = pending_size_.width;
        h = pending_size_.height;
    }
    // The work area leaves out panels, so its origin counts: 800 × 600 in an area of 1920 × 1050
    // at (0, 30) goes to (560, 255).
    gtk_window_move(window_, work.x + (work.width - w) / 2, work.y + (work.height - h) / 2);
}

void WebWindow::set_overlay_icon(std::shared_ptr<const Image> badge) { taskbar_->set_badge(std::move(badge)); }

void WebWindow::request_user_attention(std::optional<Attention> kind) { taskbar_->request_attention(kind); }

// After closing, these all answer false. The ones that read state_ also do so until the first
// state event arrives.
bool WebWindow::is_maximized() const { return window_ && (state_ & GDK_WINDOW_STATE_MAXIMIZED); }
bool WebWindow::is_minimized() const { return window_ && (state_ & GDK_WINDOW_STATE_ICONIFIED); }
bool WebWindow::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool WebWindow::is_focused() const { return window_ && gtk_window_is_active(window_); }
// Answers from the configuration, not from GTK, so the empty title bar that keeps the shadow does
// not count as decoration.
bool WebWindow::is_decorated() const { return window_ && decorated_; }
bool WebWindow::is_resizable() const { return window_ && gtk_window_get_resizable(window_); }
bool WebWindow::is_fullscreen() const { return window_ && (state_ & GDK_WINDOW_STATE_FULLSCREEN); }
bool WebWindow::is_always_on_top() const { return window_ && (state_ & GDK_WINDOW_STATE_ABOVE); }

std::string WebWindow::title() const {
    const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
    // GTK returns null for a window without a title, and a std::string must not be built from
    // null.
    return t ? t : "";
}

std::string WebWindow::theme() const {
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
    // Either the dark preference or a theme name ending in a dark variant is enough:
    // "Adwaita-dark" is dark even with the preference off. The name is a copy that g_object_get
    // hands over, so it is freed below.
    const bool dark = prefer_dark || (name && g_str_has_suffix(name, "-dark")) || (name && g_str_has_suffix(name, ":dark"));
    g_free(name);
    return dark ? "dark" : "light";
}

std::optional<Monitor> WebWindow::current_monitor() const {
    if (!window_) return std::nullopt;
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
    // No monitor is known before the window is realized.
    if (!gdk) return std::nullopt;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(window_)), gdk);
    if (!m) return std::nullopt;
    return monitor_info(m);
}

}  // namespace korvane::platform::gtk
