#pragma once
// The host's few log lines. Debug lines (asset fall-backs) are written only when the environment
// variable KORVANE_LOG is "debug"; errors always go to stderr.

#include <string_view>

namespace korvane::log {

bool debug_enabled();
void debug(std::string_view line);
void error(std::string_view line);

}  // namespace korvane::log
