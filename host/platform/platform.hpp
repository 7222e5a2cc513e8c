#pragma once
// The seam between the host and the desktop platform. Everything above this interface is
// platform-neutral C++; a backend (GTK 3 + WebKitGTK here, Win32 + WebView2 later) implements it.
// No toolkit type appears in this header.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "config/window.hpp"

namespace korvane::platform {

// One answer of the app protocol.
struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::shared_ptr<const std::string> body;
};

using SchemeHandler = std::function<SchemeResponse(std::string_view method, std::string_view path)>;

struct WebViewOptions {
    std::string data_dir;   // cookies and local storage; persists between runs
    std::string cache_dir;  // disposable caches
    std::string scheme;     // the app protocol's scheme, answered by `serve`
    SchemeHandler serve;
    std::string start_url;  // what the view loads first
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Runs the event loop on the calling (main) thread. `on_ready` runs once inside the loop before
    // any window exists; the host creates its windows there. Returns the process exit status.
    // Throws PlatformError when the loop cannot start.
    virtual int run(const std::function<void()>& on_ready) = 0;

    // Creates and shows a window holding a web view. Throws PlatformError on failure.
    virtual Window& create_window(const config::WindowConfig& config, const WebViewOptions& web) = 0;

    // Ends the event loop; run() then returns.
    virtual void quit() = 0;
};

struct PlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BackendOptions {
    std::string application_id;
};

// The backend of this build.
std::unique_ptr<Backend> create_backend(const BackendOptions& options);

}  // namespace korvane::platform
