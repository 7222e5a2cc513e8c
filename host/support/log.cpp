/*
 * Writes each log line to stderr as one call under a shared mutex, so threads cannot interleave.
 */
#include "support/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace korvane::log {

namespace {
std::mutex g_write_mutex;

void write_line(std::string_view level, std::string_view line) {
    std::lock_guard lock(g_write_mutex);
    // A string_view need not end in a null byte, hence the explicit lengths.
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(level.size()), level.data(), static_cast<int>(line.size()),
                 line.data());
}
}  // namespace

bool debug_enabled() {
    // Evaluated once, on the first call; later environment changes have no effect.
    static const bool enabled = [] {
        const char* v = std::getenv("KORVANE_LOG");
        return v && std::strcmp(v, "debug") == 0;
    }();
    return enabled;
}

void debug(std::string_view line) {
    if (debug_enabled()) write_line("DEBUG", line);
}

void error(std::string_view line) { write_line("ERROR", line); }

}  // namespace korvane::log
