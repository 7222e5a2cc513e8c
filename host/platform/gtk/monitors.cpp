/*
 * Translates GDK's view of the display into the seam's Monitor and Position values. The list and
 * the primary monitor both go through monitor_info, so they are converted alike. Nothing is
 * cached: each query asks the default display again and returns an empty or default value when
 * there is none.
 */
#include "platform/gtk/monitors.hpp"

namespace korvane::platform::gtk {

Monitor monitor_info(GdkMonitor* m) {
    Monitor out;
    const int scale = gdk_monitor_get_scale_factor(m);
    GdkRectangle geo, work;
    gdk_monitor_get_geometry(m, &geo);
    gdk_monitor_get_workarea(m, &work);
    const char* model = gdk_monitor_get_model(m);
    out.name = model ? model : "";
    // GDK measures in logical units, so each value is multiplied by this monitor's scale: at scale
    // 2, a 1920 by 1080 geometry becomes 3840 by 2160.
    out.position = {geo.x * scale, geo.y * scale};
    out.size = {geo.width * scale, geo.height * scale};
    out.work_position = {work.x * scale, work.y * scale};
    out.work_size = {work.width * scale, work.height * scale};
    out.scale_factor = scale;
    return out;
}

std::vector<Monitor> all_monitors() {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return out;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
    return out;
}

std::optional<Monitor> primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // A display may name no primary monitor; the first one listed then stands in.
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    if (!m) return std::nullopt;
    return monitor_info(m);
}

Position pointer_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return {};
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return {x, y};
}

}  // namespace korvane::platform::gtk
