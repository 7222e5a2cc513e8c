#include "platform/gtk/activation.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cerrno>
#include <cstdlib>

namespace korvane::platform::gtk {

namespace {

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

}  // namespace

std::string take_activation_token() {
    const char* startup = std::getenv("DESKTOP_STARTUP_ID");
    const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
    std::string out = startup && *startup ? startup : token && *token ? token : "";
    if (!out.empty() && !(startup && *startup)) g_setenv("DESKTOP_STARTUP_ID", out.c_str(), TRUE);
    // Programs this one starts must not reuse it.
    g_unsetenv("XDG_ACTIVATION_TOKEN");
    return out;
}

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

}  // namespace korvane::platform::gtk
