#pragma once

#include <string>

namespace korvane::app {

struct RunMode {
    // One running copy per user session. Only the WebDriver build turns it off, because a running
    // copy would swallow the driver's launch.
    bool single_instance = true;
    // Replaces the version the program reports (app commands, update checks). Only the WebDriver
    // build sets it, for the update tests; empty keeps the built-in version.
    std::string version_override;
};

// The whole life of the program: start-up, the event loop on the calling thread, and the end.
// `argv` is looked at only by the single-instance guard and the deep-link component.
// Returns the process exit status (101 after a fatal failure).
int run_application(int argc, char** argv, RunMode mode = {});

inline constexpr int kFatalExitStatus = 101;

}  // namespace korvane::app
