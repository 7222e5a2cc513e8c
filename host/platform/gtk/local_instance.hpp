#pragma once
// The single running copy without a session bus: a Unix socket in a directory only the user can
// enter ($XDG_RUNTIME_DIR/<application id>/, mode 0700; the socket itself 0600). The running copy
// listens on it and accepts forwarded launches only from processes of its own user.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class LocalInstance {
public:
    // The socket path for this user, or nullopt when $XDG_RUNTIME_DIR is unusable.
    static std::optional<std::string> socket_path(const std::string& application_id);

    // Hands the launch to a running copy. True when one took it.
    static bool forward(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd);

    // Becomes the running copy: forwarded launches reach `handler` on the main thread.
    bool listen(const std::string& path, LaunchHandler handler);
    ~LocalInstance();

private:
    GSocketService* service_ = nullptr;
    LaunchHandler handler_;
    std::string path_;
};

}  // namespace korvane::platform::gtk
