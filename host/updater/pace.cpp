#include "updater/pace.hpp"

namespace korvane::updater {

std::optional<std::string> PaceGuard::observe(int64_t now_ms, uint64_t received) {
    if (limits_.min_bytes_per_second == 0 || limits_.window_ms <= 0) return std::nullopt;
    samples_.push_back({now_ms, received});
    // Keep the newest sample that is at least one window old: it is where the window starts.
    while (samples_.size() > 1 && now_ms - samples_[1].at >= limits_.window_ms) samples_.pop_front();
    const Sample& start = samples_.front();
    const int64_t span = now_ms - start.at;
    if (span < limits_.window_ms) return std::nullopt;
    const uint64_t needed = limits_.min_bytes_per_second * static_cast<uint64_t>(span) / 1000;
    if (received >= start.received && received - start.received >= needed) return std::nullopt;
    return "the download is too slow: less than " + std::to_string(limits_.min_bytes_per_second) + " bytes a second for " +
           std::to_string(limits_.window_ms / 1000) + " s";
}

}  // namespace korvane::updater
