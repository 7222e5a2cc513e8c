#pragma once
// The host takes every drop on the window itself: the web view never loads a dropped file or
// link. Drags become events for the page instead.

#include <gtk/gtk.h>

#include <functional>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class WebWindow;

class DropTarget {
public:
    DropTarget(WebWindow& owner, std::function<void(Window&, const DragEvent&)> on_drag);
    ~DropTarget();

private:
    static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self);
    static gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer self);
    static void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                 guint time, gpointer self);
    void report(DragEvent::Kind kind);
    void ask_for_data(GtkWidget* widget, GdkDragContext* context, guint time);

    WebWindow& owner_;
    std::function<void(Window&, const DragEvent&)> on_drag_;
    struct State {
        GdkDragContext* context = nullptr;  // the drag in progress over the view
        bool have_data = false;
        bool dropping = false;
        DragEvent data;  // paths and addresses of the drag
        int x = 0, y = 0;
        guint leave_source = 0;
    } drag_;
};

}  // namespace korvane::platform::gtk
