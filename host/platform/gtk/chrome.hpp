#pragma once
// What the system frame would do for a borderless window: the move loop that the page's title bar
// starts, and, where the desktop draws no frame, a thin band along the edges that resizes.

#include <gtk/gtk.h>

#include <optional>

namespace korvane::platform::gtk {

class WebWindow;

class Chrome {
public:
    explicit Chrome(WebWindow& owner);  // follows the pointer over the view for the move loop
    ~Chrome();
    // The window exists; `resize_border` when no compositor draws a frame or shadow to grab.
    void attach_window(bool resize_border);
    // The move loop starts once the pointer moves with the button still down, so a double click
    // on the title bar still reaches the page.
    void start_dragging();

private:
    void install_resize_border();
    std::optional<GdkWindowEdge> border_edge_at(GtkWidget* widget, double x, double y) const;
    void show_border_cursor(GtkWidget* widget, std::optional<GdkWindowEdge> edge);

    WebWindow& owner_;
    GdkEvent* press_ = nullptr;  // the last press of the primary button on the view
    bool button_down_ = false;
    bool drag_armed_ = false;
    std::optional<GdkWindowEdge> border_edge_;  // the edge under the pointer
    GdkCursor* page_cursor_ = nullptr;          // the page's cursor while a resize cursor shows
};

}  // namespace korvane::platform::gtk
