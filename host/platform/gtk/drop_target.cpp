/*
 * Takes over drag and drop on the web view and reports it as Enter, Over, Leave and Drop events.
 * Motion starts a drag and asks for its data; the data's arrival triggers Enter, after which
 * further motion gives Over. A drop asks for the data again, and that answer triggers Drop and
 * closes the drag. All handlers share drag_, in which the context pointer identifies the current
 * drag.
 */
#include "platform/gtk/drop_target.hpp"

#include <string>
#include <vector>

#include "platform/gtk/web_window.hpp"

namespace korvane::platform::gtk {

namespace {

// What was dragged in: local files become paths, anything else that is an address stays one.
void sort_dropped(const std::vector<std::string>& uris, DragEvent& event) {
    for (const auto& uri : uris) {
        // In a URI list, lines that begin with '#' are comments.
        if (uri.empty() || uri[0] == '#') continue;
        gchar* path = g_str_has_prefix(uri.c_str(), "file:") ? g_filename_from_uri(uri.c_str(), nullptr, nullptr) : nullptr;
        if (path) event.paths.emplace_back(path);
        else if (g_uri_is_valid(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) event.urls.push_back(uri);
        g_free(path);
    }
}

// URIs are preferred; plain text is the fallback, read as one entry per line. g_strstrip works in
// place and removes the carriage return left by CRLF line ends.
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

DropTarget::DropTarget(WebWindow& owner, std::function<void(Window&, const DragEvent&)> on_drag)
    : owner_(owner), on_drag_(std::move(on_drag)) {
    GtkWidget* v = GTK_WIDGET(owner_.view());
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    gtk_target_list_add_text_targets(targets, 1);
    // With no defaults set, GTK neither answers the source nor fetches data, so the handlers below
    // have to call gdk_drag_status, gtk_drag_get_data and gtk_drag_finish themselves.
    gtk_drag_dest_set(v, GtkDestDefaults(0), nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
    gtk_drag_dest_set_target_list(v, targets);
    gtk_target_list_unref(targets);
    // These run before the web view's own handlers and end the signal there.
    g_signal_connect(v, "drag-motion", G_CALLBACK(on_motion), this);
    g_signal_connect(v, "drag-leave", G_CALLBACK(on_leave), this);
    g_signal_connect(v, "drag-drop", G_CALLBACK(on_drop), this);
    g_signal_connect(v, "drag-data-received", G_CALLBACK(on_data_received), this);
}

DropTarget::~DropTarget() {
    // A pending idle callback holds a pointer to this object and must not run after it is gone.
    if (drag_.leave_source) g_source_remove(drag_.leave_source);
}

void DropTarget::report(DragEvent::Kind kind) {
    if (!on_drag_ || !owner_.alive()) return;
    DragEvent event;
    event.kind = kind;
    // Over and Leave carry a position but no contents.
    if (kind == DragEvent::Kind::Enter || kind == DragEvent::Kind::Drop) {
        event.paths = drag_.data.paths;
        event.urls = drag_.data.urls;
    }
    // GTK gives logical pixels and the event carries device pixels: at scale 2, (100, 40) is
    // reported as (200, 80).
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(owner_.view()));
    event.x = drag_.x * scale;
    event.y = drag_.y * scale;
    on_drag_(owner_, event);
}

void DropTarget::ask_for_data(GtkWidget* widget, GdkDragContext* context, guint time) {
    GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
    // Without a usable format a mere motion ends quietly, and no Enter follows. A drop has to be
    // finished as failed, since the source waits for an answer; on_drop therefore sets dropping
    // before it calls this.
    if (target != GDK_NONE) gtk_drag_get_data(widget, context, target, time);
    else if (drag_.dropping) gtk_drag_finish(context, FALSE, FALSE, time);
}

gboolean DropTarget::on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer p) {
    auto* self = static_cast<DropTarget*>(p);
    g_signal_stop_emission_by_name(widget, "drag-motion");
    if (self->drag_.leave_source) {
        // Still the same drag: the leave that came before this motion did not end it.
        g_source_remove(self->drag_.leave_source);
        self->drag_.leave_source = 0;
    }
    // Compared before the new position is stored; otherwise it would be false each time.
    const bool moved = x != self->drag_.x || y != self->drag_.y;
    self->drag_.x = x;
    self->drag_.y = y;
    if (self->drag_.context != context) {
        // Another context means a new drag, so flags and contents of the old one are discarded.
        // The data is requested right away, because Enter already lists what is being dragged.
        self->drag_ = State{context, false, false, {}, x, y, 0};
        self->ask_for_data(widget, context, time);
    } else if (self->drag_.have_data && moved) {
        self->report(DragEvent::Kind::Over);
    }
    // Each motion is answered; this tells the source that a drop here would be taken as a copy.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

void DropTarget::on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer p) {
    auto* self = static_cast<DropTarget*>(p);
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // A drop follows its leave at once; only a leave without one ends the drag.
    if (self->drag_.context && !self->drag_.leave_source)
        self->drag_.leave_source = g_idle_add(
            [](gpointer q) {
                auto* me = static_cast<DropTarget*>(q);
                me->drag_.leave_source = 0;
                // Leave is reported only if the data had arrived, so it is paired with an earlier
                // Enter.
                if (me->drag_.context && !me->drag_.dropping) {
                    if (me->drag_.have_data) me->report(DragEvent::Kind::Leave);
                    me->drag_ = State{};
                }
                return G_SOURCE_REMOVE;
            },
            self);
}

gboolean DropTarget::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer p) {
    auto* self = static_cast<DropTarget*>(p);
    g_signal_stop_emission_by_name(widget, "drag-drop");
    // Cancels the end that the preceding leave had scheduled; it would otherwise count as a drag
    // that went away.
    if (self->drag_.leave_source) {
        g_source_remove(self->drag_.leave_source);
        self->drag_.leave_source = 0;
    }
    if (self->drag_.context != context) self->drag_ = State{context, false, false, {}, x, y, 0};
    self->drag_.x = x;
    self->drag_.y = y;
    self->drag_.dropping = true;
    self->ask_for_data(widget, context, time);
    return TRUE;
}

void DropTarget::on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                                  guint time, gpointer p) {
    auto* self = static_cast<DropTarget*>(p);
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    // Data for a finished or replaced drag is ignored. If a motion's request is answered only
    // after the drop began, that answer completes the drop, and the second one finds no matching
    // context.
    if (self->drag_.context != context) return;
    if (!self->drag_.have_data) {
        sort_dropped(uris_of(data), self->drag_.data);
        self->drag_.have_data = true;
        // Runs for a drop without earlier data too, so Enter comes before Drop in that case as
        // well.
        self->report(DragEvent::Kind::Enter);
    }
    if (self->drag_.dropping) {
        self->report(DragEvent::Kind::Drop);
        // Success is reported without asking for deletion, so the source keeps its files even when
        // it offered a move.
        gtk_drag_finish(context, TRUE, FALSE, time);
        self->drag_ = State{};
    }
}

}  // namespace korvane::platform::gtk
