#pragma once
// The display's monitors and pointer in the seam's terms (physical pixels).

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

Monitor monitor_info(GdkMonitor* monitor);
std::vector<Monitor> all_monitors();
std::optional<Monitor> primary_monitor();
Position pointer_position();

}  // namespace korvane::platform::gtk
