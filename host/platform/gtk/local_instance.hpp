#pragma once
// The single running copy without a session bus: a Unix socket in a directory only the user can
// enter ($XDG_RUNTIME_DIR/<application id>/, mode 0700; the socket itself 0600). The running copy
// holds an exclusive lock on a file beside it for as long as it runs, so of several copies started
// at once exactly one claims the socket; the others hand their launch over. A copy that holds the
// claim but does not answer within a time limit does not hold up later starts: they run as copies
// of their own.

#include <gio/gio.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class LocalInstance {
public:
    enum class Outcome {
        Primary,    // this process is the running copy; forwarded launches reach the handler
        Forwarded,  // the running copy took the launch; this process ends
        Separate,   // no running copy could be reached or claimed; this process runs on its own
    };

    // The private directory for this user, or nullopt when $XDG_RUNTIME_DIR is unusable.
    static std::optional<std::string> directory(const std::string& application_id);

    // Claims the running copy in `dir` or hands `launch` to the copy that holds the claim.
    // `limit` bounds the whole hand-over (a copy that is still starting gets that long to listen).
    // `note` explains a Separate outcome.
    Outcome claim(const std::string& dir, const Launch& launch, LaunchHandler handler, std::string& note,
                  std::chrono::milliseconds limit = std::chrono::seconds(5));

    const std::string& socket_path() const { return socket_path_; }
    ~LocalInstance();

private:
    bool listen(const std::string& path);

    GSocketService* service_ = nullptr;
    LaunchHandler handler_;
    std::string socket_path_;
    int lock_fd_ = -1;
};

}  // namespace korvane::platform::gtk
