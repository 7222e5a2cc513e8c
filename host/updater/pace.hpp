#pragma once
// The pace a download must keep: a host that sends a trickle (a few bytes a second, enough to
// keep a connection open forever) fails the transfer instead of holding it, and with it the
// update overlay, for as long as it likes.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace korvane::updater {

struct PaceLimits {
    uint64_t min_bytes_per_second = 0;  // 0: no minimum
    int64_t window_ms = 0;              // the minimum holds on average over every window this long
};

class PaceGuard {
public:
    explicit PaceGuard(PaceLimits limits) : limits_(limits) {}

    // One observation: `received` bytes of the body so far at `now_ms` (any monotonic clock).
    // Returns why the transfer is too slow once a whole window has passed with less than the
    // minimum, else nothing.
    std::optional<std::string> observe(int64_t now_ms, uint64_t received);

private:
    struct Sample {
        int64_t at;
        uint64_t received;
    };
    PaceLimits limits_;
    std::deque<Sample> samples_;
};

}  // namespace korvane::updater
