#pragma once
// Coming to the front on behalf of a start the user asked for: the desktop's focus-stealing
// prevention lets a window do that only with the activation token (Wayland) or startup
// notification id (X11) of that start.

#include <gtk/gtk.h>

#include <string>

namespace korvane::platform::gtk {

// The activation this process's own start was given. GTK forwards DESKTOP_STARTUP_ID to the
// running copy on its own, so a Wayland token is passed on under that name too. Call before GTK
// opens the display, which takes the variable out of the environment.
std::string take_activation_token();

// Shows `window` in front with `token` (may be empty).
void present_with_activation(GtkWindow* window, const std::string& token);

}  // namespace korvane::platform::gtk
