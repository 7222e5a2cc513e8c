/*
 * Shows the program's state on its window icon, through the urgency hint and over D-Bus.
 * attach_window has to come before the first set_badge, which keeps the icon it finds as the base
 * for every later badge. Each badge change redraws from that base and then tells the launcher;
 * request_attention touches only the window's hint.
 */
#include "platform/gtk/taskbar.hpp"

#include <gio/gio.h>

#include <string>

#include "config/app_icons.hpp"
#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/images.hpp"
#include "platform/gtk/web_window.hpp"

namespace korvane::platform::gtk {

namespace {

// The program icon in all its sizes; the desktop picks the one that fits.
void set_program_icon(GtkWindow* window) {
    GList* icons = nullptr;
    for (auto png : config::app_icon_pngs()) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
        if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
            // The loader owns its pixbuf, so the list takes a reference of its own that outlives
            // the loader. An image that fails to decode is left out.
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pixbuf));
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (icons) gtk_window_set_icon_list(window, icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace

Taskbar::Taskbar(WebWindow& owner) : owner_(owner) {}

Taskbar::~Taskbar() {
    if (base_icon_) g_object_unref(base_icon_);
}

void Taskbar::attach_window(GtkWindow* window) {
    set_program_icon(window);
    // X11 has one kind of attention, the urgency hint, which the window manager shows until the
    // window is next focused.
    g_signal_connect(window, "focus-in-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                         gtk_window_set_urgency_hint(GTK_WINDOW(w), FALSE);
                         return FALSE;
                     }),
                     nullptr);
}

void Taskbar::set_badge(std::shared_ptr<const Image> badge) {
    GtkWindow* window = owner_.window();
    if (!window) return;
    // Captured once: after the first badge the window's icon is the composed canvas, and reading
    // it again would draw badge upon badge. The separate flag also remembers that there was no
    // icon.
    if (!base_captured_) {
        base_captured_ = true;
        GdkPixbuf* icon = gtk_window_get_icon(window);
        if (icon) base_icon_ = GDK_PIXBUF(g_object_ref(icon));
    }
    if (!badge) {
        gtk_window_set_icon(window, base_icon_);
        publish_launcher_badge(false);
        return;
    }
    // The window icon with the badge in its lower right quarter.
    constexpr int kSide = 128;
    GdkPixbuf* canvas = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSide, kSide);
    // A new pixbuf's memory is uninitialised, so it is cleared to transparent before anything is
    // blended in.
    gdk_pixbuf_fill(canvas, 0x00000000);
    if (base_icon_)
        gdk_pixbuf_composite(base_icon_, canvas, 0, 0, kSide, kSide, 0, 0,
                             static_cast<double>(kSide) / gdk_pixbuf_get_width(base_icon_),
                             static_cast<double>(kSide) / gdk_pixbuf_get_height(base_icon_), GDK_INTERP_BILINEAR, 255);
    GdkPixbuf* badge_pixbuf = pixbuf_from_image(*badge);
    // Over a base icon, side and at are both 64, so the badge covers pixels 64 to 127 each way;
    // without one, it fills all 128. A badge 32 pixels wide is scaled by 2 in the first case and
    // by 4 in the second.
    const int side = base_icon_ ? kSide / 2 : kSide;
    const int at = kSide - side;
    gdk_pixbuf_composite(badge_pixbuf, canvas, at, at, side, side, at, at, static_cast<double>(side) / badge->width,
                         static_cast<double>(side) / badge->height, GDK_INTERP_BILINEAR, 255);
    g_object_unref(badge_pixbuf);
    gtk_window_set_icon(window, canvas);
    g_object_unref(canvas);
    publish_launcher_badge(true);
}

// Every kind of attention sets the same hint; an empty optional clears it.
void Taskbar::request_attention(std::optional<Attention> kind) {
    if (GtkWindow* window = owner_.window()) gtk_window_set_urgency_hint(window, kind.has_value());
}

void Taskbar::publish_launcher_badge(bool shown) {
    // Desktops with a launcher (docks, Unity-style task managers) show "urgent" on the program's
    // launcher entry while the badge is set.
    const BackendOptions& options = owner_.backend().options();
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(owner_.backend().application()));
    if (!bus || options.desktop_entry.empty() || options.dbus_path.empty()) return;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "urgent", g_variant_new_boolean(shown));
    const std::string uri = "application://" + options.desktop_entry;
    const std::string path = options.dbus_path + "/launcher";
    // The null destination broadcasts the signal. g_variant_new uses up the builder and the emit
    // call takes the floating variant, so neither is freed here.
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                  g_variant_new("(sa{sv})", uri.c_str(), &props), nullptr);
}

}  // namespace korvane::platform::gtk
