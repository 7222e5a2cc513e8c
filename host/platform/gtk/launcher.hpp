#pragma once
// Hands addresses to the user's own handlers (browser, mail program, file manager) through GIO,
// which starts the handler directly: no shell is ever involved.

#include <functional>
#include <string>

namespace korvane::platform::gtk {

class Launcher {
public:
    // `done` runs on the main thread with an empty string on success, else the error text.
    void open_uri(const std::string& uri, std::function<void(std::string error)> done) const;
    // Opens the folder that holds `path`, only when that is a folder.
    void reveal_file(const std::string& path, std::function<void(std::string error)> done) const;
};

}  // namespace korvane::platform::gtk
