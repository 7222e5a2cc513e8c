#pragma once

namespace korvane::app {

// The whole life of the program: start-up, the event loop on the calling thread, and the end.
// Returns the process exit status (101 after a fatal failure).
int run_application();

inline constexpr int kFatalExitStatus = 101;

}  // namespace korvane::app
