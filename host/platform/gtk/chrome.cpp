/*
 * Turns pointer events on the web view into window moves and, where asked for, edge resizes. For a
 * move, the press handler keeps a copy of the event, start_dragging arms the loop while the button
 * is down, and the motion handler passes the drag to GTK once the pointer has travelled far
 * enough. For a resize, border_edge_at decides whether a point lies on the band; its answer sets
 * the cursor on motion and begins the drag on a press. The move handlers are connected in the
 * constructor and so run before the resize handlers on the same signals.
 */
#include "platform/gtk/chrome.hpp"

#include <webkit2/webkit2.h>

#include <cmath>

#include "platform/gtk/web_window.hpp"

namespace korvane::platform::gtk {

namespace {

// Width of the band along the window's edges that resizes it when the desktop draws no frame.
constexpr int kResizeBorder = 5;
// Along an edge, this close to a corner the corner resizes both ways.
constexpr int kResizeCorner = 16;

// The point must lie in the 5 pixel band first; the 16 pixel corner range then only widens the
// corners along it. In a view of 800 by 600, (10, 2) is north-west, (400, 2) is north, and (10,
// 10) is no edge at all.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height) {
    const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
    const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
    if (!left && !right && !top && !bottom) return std::nullopt;
    const bool near_left = x < kResizeCorner, near_right = x >= width - kResizeCorner;
    const bool near_top = y < kResizeCorner, near_bottom = y >= height - kResizeCorner;
    // Corners come before plain edges, since a point near a corner also satisfies one of the edge
    // tests below.
    if ((top && near_left) || (left && near_top)) return GDK_WINDOW_EDGE_NORTH_WEST;
    if ((top && near_right) || (right && near_top)) return GDK_WINDOW_EDGE_NORTH_EAST;
    if ((bottom && near_left) || (left && near_bottom)) return GDK_WINDOW_EDGE_SOUTH_WEST;
    if ((bottom && near_right) || (right && near_bottom)) return GDK_WINDOW_EDGE_SOUTH_EAST;
    if (top) return GDK_WINDOW_EDGE_NORTH;
    if (bottom) return GDK_WINDOW_EDGE_SOUTH;
    if (left) return GDK_WINDOW_EDGE_WEST;
    // One of the four flags is set here and the other three are ruled out, which leaves the right
    // edge.
    return GDK_WINDOW_EDGE_EAST;
}

// The names are the CSS cursor names that gdk_cursor_new_from_name looks up in the theme; the
// default case stands for the east edge.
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

}  // namespace

Chrome::Chrome(WebWindow& owner) : owner_(owner) {
    // The pointer as the web view sees it, for the move loop.
    GtkWidget* v = GTK_WIDGET(owner_.view());
    // GTK reports a double click as an event type of its own, which the type test leaves out, so
    // the stored press is a plain one. Each new press disarms the loop, and start_dragging has to
    // be called again for it.
    g_signal_connect(v, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) {
                         auto* self = static_cast<Chrome*>(p);
                         if (e->button == GDK_BUTTON_PRIMARY && e->type == GDK_BUTTON_PRESS) {
                             if (self->press_) gdk_event_free(self->press_);
                             // GTK owns the event for the length of the signal, so a copy is kept;
                             // it is freed at the next press or in the destructor.
                             self->press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
                             self->button_down_ = true;
                             self->drag_armed_ = false;
                         }
                         return FALSE;
                     }),
                     this);
    g_signal_connect(v, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer p) {
                         auto* self = static_cast<Chrome*>(p);
                         if (e->button == GDK_BUTTON_PRIMARY) self->button_down_ = self->drag_armed_ = false;
                         return FALSE;
                     }),
                     this);
    g_signal_connect(v, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer p) {
                         auto* self = static_cast<Chrome*>(p);
                         GtkWindow* window = self->owner_.window();
                         if (!self->drag_armed_ || !self->press_ || !window) return FALSE;
                         // The button can be up without its release having come through this view;
                         // the state mask in the motion event shows it, and the loop is disarmed.
                         if (!(e->state & GDK_BUTTON1_MASK)) {
                             self->drag_armed_ = self->button_down_ = false;
                             return FALSE;
                         }
                         const auto* press = reinterpret_cast<GdkEventButton*>(self->press_);
                         // Root coordinates keep the distance independent of where the window
                         // sits. A move by (2, 2) is about 2.83 and still counts as a click; (3,
                         // 0) is 3.0 and starts the drag.
                         if (std::hypot(e->x_root - press->x_root, e->y_root - press->y_root) < 3.0) return FALSE;
                         // Cleared before the hand-over, because the window manager takes the
                         // pointer and the view may not see the release.
                         self->drag_armed_ = self->button_down_ = false;
                         // The drag starts from the press position, not the current one, so the
                         // window keeps its offset to the pointer.
                         gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, static_cast<int>(press->x_root),
                                                    static_cast<int>(press->y_root), e->time);
                         return FALSE;
                     }),
                     this);
}

Chrome::~Chrome() {
    if (press_) gdk_event_free(press_);
    if (page_cursor_) g_object_unref(page_cursor_);
}

void Chrome::attach_window(bool resize_border) {
    if (resize_border) install_resize_border();
}

// A request that arrives after the button has been released, or before there is a window, changes
// nothing.
void Chrome::start_dragging() {
    if (owner_.window() && button_down_) drag_armed_ = true;
}

// Without a compositing window manager the window has no frame and no shadow to grab: a thin band
// along the view's edges resizes it instead (the minimum size still holds).
void Chrome::install_resize_border() {
    GtkWidget* v = GTK_WIDGET(owner_.view());
    // GDK delivers only the event types in the widget's mask, so the ones the band relies on are
    // added.
    gtk_widget_add_events(v, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_LEAVE_NOTIFY_MASK);
    g_signal_connect(v, "motion-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventMotion* e, gpointer p) {
                         auto* self = static_cast<Chrome*>(p);
                         const auto edge = self->border_edge_at(w, e->x, e->y);
                         // The cursor is touched only when the edge changes; motion elsewhere in
                         // the page leaves the page's cursor alone.
                         if (edge != self->border_edge_) self->show_border_cursor(w, edge);
                         // The page does not see the pointer on the border.
                         return static_cast<gboolean>(edge.has_value() && !(e->state & GDK_BUTTON1_MASK));
                     }),
                     this);
    g_signal_connect(v, "leave-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventCrossing*, gpointer p) {
                         auto* self = static_cast<Chrome*>(p);
                         if (self->border_edge_) self->show_border_cursor(w, std::nullopt);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(v, "button-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventButton* e, gpointer p) {
                         auto* self = static_cast<Chrome*>(p);
                         if (e->button != GDK_BUTTON_PRIMARY || e->type != GDK_BUTTON_PRESS) return gboolean(FALSE);
                         const auto edge = self->border_edge_at(w, e->x, e->y);
                         // An edge also implies a window, since border_edge_at returns none
                         // without one; the call below relies on that.
                         if (!edge) return gboolean(FALSE);
                         gtk_window_begin_resize_drag(self->owner_.window(), *edge, GDK_BUTTON_PRIMARY,
                                                      static_cast<int>(e->x_root), static_cast<int>(e->y_root), e->time);
                         // TRUE ends the signal here, so the page gets no click from a press that
                         // begins a resize.
                         return gboolean(TRUE);
                     }),
                     this);
}

std::optional<GdkWindowEdge> Chrome::border_edge_at(GtkWidget* widget, double x, double y) const {
    GtkWindow* window = owner_.window();
    if (!window || !gtk_window_get_resizable(window)) return std::nullopt;
    // A maximized, fullscreen or tiled window has its size set by the desktop, so its edges belong
    // to the page.
    if (owner_.window_state() & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED))
        return std::nullopt;
    return resize_edge_at(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
}

// Switches between the page's cursor and a resize cursor. border_edge_ must still hold the
// previous edge when the function starts, as it tells whether the cursor now showing is the
// page's.
void Chrome::show_border_cursor(GtkWidget* widget, std::optional<GdkWindowEdge> edge) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return;
    // Going from one edge straight to another skips this; otherwise the resize cursor would be
    // saved as the page's.
    if (!border_edge_) {
        // Keep the page's cursor to put back when the pointer leaves the border.
        if (page_cursor_) g_object_unref(page_cursor_);
        page_cursor_ = gdk_window_get_cursor(gdk);
        // gdk_window_get_cursor lends its result, so a reference keeps it valid until it is put
        // back. Null is possible and means that the window uses its parent's cursor; setting null
        // later restores that.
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

}  // namespace korvane::platform::gtk
