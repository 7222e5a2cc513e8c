#pragma once
// The seam between the host and the desktop platform. Everything above this interface is
// platform-neutral C++; a backend (GTK 3 + WebKitGTK here, Win32 + WebView2 later) implements it.
// No toolkit type appears in this header.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "config/window.hpp"

namespace korvane::platform {

// One answer of the app protocol. `body` stays valid while `owner` lives; without an owner it
// points into data that lives as long as the process (the executable's own read-only data).
struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::string_view body;
    std::shared_ptr<const std::string> owner;
};

using SchemeHandler = std::function<SchemeResponse(std::string_view method, std::string_view path)>;

class Window;

// The command bridge as the platform sees it: a script for the bridge's own script world and what
// to do with the messages it posts.
struct BridgeOptions {
    // Returns the script injected at document start into the top frame of app-origin pages of the
    // window with this label (in an isolated script world, so the page cannot see its internals).
    std::function<std::string(std::string_view label)> script;
    // One call from that script. `origin` is the origin of the document the window shows now.
    // `reply` must be called exactly once, with the text that goes back to the script as the
    // call's answer.
    std::function<void(Window& window, std::string_view origin, std::string_view message,
                       std::function<void(std::string reply)> reply)>
        on_call;
    // The window's document was replaced (navigation, reload) or the window closed: the page's
    // listeners and channels are gone.
    std::function<void(Window& window)> on_page_gone;
};

// Something dragged over the window from outside: local files as paths, anything else (links) as
// addresses. The web view never loads a dropped item; the host reports drags as events instead.
struct DragEvent {
    enum class Kind { Enter, Over, Drop, Leave };
    Kind kind = Kind::Enter;
    std::vector<std::string> paths;
    std::vector<std::string> urls;
    int x = 0, y = 0;  // physical pixels from the web view's top left corner (not for Leave)
};

struct WebViewOptions {
    std::string data_dir;   // cookies and local storage; persists between runs
    std::string cache_dir;  // disposable caches
    std::string scheme;     // the app protocol's scheme, answered by `serve`
    SchemeHandler serve;
    std::string start_url;  // what the view loads first, and again after its content process died
    // The main frame never shows a document of another origin; a sub-frame may also show these
    // (the community server, the image and data services). A web, mail or phone address that the
    // user clicked goes to the system's handler; anything else is refused before it is requested.
    std::string app_origin;  // pages of this origin get the bridge
    std::vector<std::string> frame_origins;
    BridgeOptions bridge;
    std::function<void(Window& window, const DragEvent& event)> on_drag;
};

struct Size {
    int width = 0;
    int height = 0;
};
struct Position {
    int x = 0;
    int y = 0;
};

// Limits of every image the host decodes or builds for a page: an image's RGBA answer is at most
// 4 MiB, and image files are read only when they are small regular files.
inline constexpr int kMaxImageSide = 8192;
inline constexpr int64_t kMaxImagePixels = int64_t(1) << 20;  // 1024 × 1024
inline constexpr uint64_t kMaxImageFileBytes = uint64_t(4) << 20;

// A decoded image, 8-bit RGBA, rows without padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

struct Monitor {
    std::string name;
    Position position;  // physical pixels
    Size size;          // physical pixels
    Position work_position;
    Size work_size;
    double scale_factor = 1.0;
};

enum class Attention { Informational, Critical };

struct DesktopNotification {
    std::string id;
    std::string title;
    std::string body;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    // False once the window is closed; every operation is then a no-op.
    virtual bool alive() const = 0;

    // Sends a message to a channel of the window's current page (JSON text). Messages arrive in the
    // order they were sent.
    virtual void deliver(uint64_t channel, const std::string& json_message) = 0;
    // Changes whenever the window's page is replaced (navigation, reload, a new content process),
    // so that work a page started can tell whether that page is still there.
    virtual uint64_t page_generation() const = 0;

    // The system's move loop with the pressed primary button, as if the title bar was grabbed.
    virtual void start_dragging() = 0;
    virtual void toggle_maximize() = 0;
    virtual void minimize() = 0;
    virtual void close() = 0;
    // Done by the host itself (deep links), never by the web UI. `activation_token` is what the
    // desktop gave the start that asked (a startup notification id or an activation token; may be
    // empty): with it, focus-stealing prevention lets the window come to the front.
    virtual void show_and_focus(const std::string& activation_token) = 0;

    virtual double scale_factor() const = 0;
    virtual Size inner_size() const = 0;  // physical pixels, the client area
    virtual Size outer_size() const = 0;  // physical pixels, with the frame
    virtual Position inner_position() const = 0;
    virtual Position outer_position() const = 0;
    // Logical pixels; never below the window's minimum.
    virtual void set_size(int width, int height) = 0;
    virtual void set_position(int x, int y) = 0;  // logical pixels
    virtual void center() = 0;
    // A badge over the program's icon; null removes it.
    virtual void set_overlay_icon(std::shared_ptr<const Image> badge) = 0;
    // nullopt stops asking.
    virtual void request_user_attention(std::optional<Attention> kind) = 0;

    virtual bool is_maximized() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_visible() const = 0;
    virtual bool is_focused() const = 0;
    virtual bool is_decorated() const = 0;
    virtual bool is_resizable() const = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_always_on_top() const = 0;
    virtual std::string title() const = 0;
    virtual std::string theme() const = 0;  // "light" or "dark"
    virtual std::optional<Monitor> current_monitor() const = 0;
};

// A start of the program: its whole argument list (program first), working directory, and the
// desktop's startup notification id or activation token (empty when it had none).
struct Launch {
    std::vector<std::string> argv;
    std::string cwd;
    std::string activation_token;
};
using LaunchHandler = std::function<void(const Launch& launch)>;

struct RunOptions {
    std::vector<std::string> argv;  // the process's own arguments, program first
    // True: one running copy per user session; a second start hands its arguments to it and ends
    // with status 0 before any window exists.
    bool single_instance = true;
    LaunchHandler on_forwarded_launch;
    // A window whose page starts loading as soon as the display is open, so that it loads while
    // the single-instance check and `on_ready` run; it shows when `on_ready` creates a window with
    // the same label. A second start, which hands its arguments over, never shows it.
    struct EarlyWindow {
        config::WindowConfig config;
        WebViewOptions web;
    };
    std::optional<EarlyWindow> early_window;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Runs the event loop on the calling (main) thread. `on_ready` runs once inside the loop before
    // any window exists; the host creates its windows there. Returns the process exit status.
    // Throws PlatformError when the loop cannot start.
    virtual int run(const RunOptions& options, const std::function<void()>& on_ready) = 0;

    // Creates and shows a window holding a web view. Throws PlatformError on failure.
    virtual Window& create_window(const config::WindowConfig& config, const WebViewOptions& web) = 0;

    // Open windows in creation order.
    virtual std::vector<Window*> windows() const = 0;
    Window* find_window(std::string_view label) const {
        for (Window* w : windows())
            if (w->label() == label) return w;
        return nullptr;
    }

    virtual std::vector<Monitor> monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    virtual std::optional<Monitor> monitor_at(int x, int y) const = 0;
    virtual Position cursor_position() const = 0;

    // Decodes PNG (or another image format the platform reads) into RGBA, within the image limits.
    // Throws PlatformError.
    virtual Image decode_image(const std::vector<uint8_t>& bytes) const = 0;
    // Reads and decodes an image file off the main thread: only a regular file of at most
    // kMaxImageFileBytes (never a device, a pipe or a folder). `done` runs on the main thread with
    // the image, or with an empty optional and the error text.
    virtual void load_image(const std::string& path, std::function<void(std::optional<Image> image, std::string error)> done) = 0;

    // Opens a URL with the system's default handler, never through a shell. `done` runs on the main
    // thread with an empty string on success or the error text.
    virtual void open_uri(const std::string& uri, std::function<void(std::string error)> done) = 0;
    // Shows a file in the file manager by opening the folder it is in; refused unless that folder
    // exists and is a folder. Same contract as open_uri.
    virtual void reveal_file(const std::string& path, std::function<void(std::string error)> done) = 0;

    // The web engine and its version, e.g. "WebKitGTK 2.50.6".
    virtual std::string engine_version() const = 0;

    // Desktop notifications through the session's own notification service, with the program's
    // icon. Title and body are plain text: the backend escapes whatever the service would read as
    // markup. A notification with the id of one that is shown replaces it. Throws PlatformError
    // when the session has no notification service.
    virtual void show_notification(const DesktopNotification& notification) = 0;
    // An id that is not shown is no error.
    virtual void withdraw_notification(const std::string& id) = 0;
    // `activated` runs on the main thread with the id of the notification the user clicked. Any
    // program of the session can ask for an activation, so the id is the caller's to check.
    virtual void on_notification_activated(std::function<void(const std::string& id)> activated) = 0;

    // Ends the event loop; run() then returns `status`.
    virtual void quit(int status = 0) = 0;
};

struct PlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BackendOptions {
    // Also the window's class and, on Wayland, its application id: the installed desktop entry is
    // named after it, so that the desktop shows the program's icon for the window.
    std::string application_id;
    std::string desktop_entry;  // file name of the installed desktop entry (for the launcher badge)
    std::string dbus_path;      // the application's object path on the session bus
};

// Runs `task` on the main thread's event loop, later and never inline on the calling thread (a
// worker that calls it while the main thread idles must not run the task itself). Safe from any
// thread; tasks posted from one thread run in the order they were posted.
void run_on_main_thread(std::function<void()> task);

// A few background threads for work that must not block the main thread (network transfers).
// Destroying the pool waits for the tasks that are running and drops those not yet started.
class BackgroundWorkers {
public:
    explicit BackgroundWorkers(int threads);
    ~BackgroundWorkers();
    BackgroundWorkers(const BackgroundWorkers&) = delete;
    BackgroundWorkers& operator=(const BackgroundWorkers&) = delete;
    // Throws PlatformError when the work cannot be queued.
    void run(std::function<void()> task);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether `text` is an absolute URI (a scheme, then what that scheme's syntax allows).
bool is_valid_uri(std::string_view text);

// The backend of this build.
std::unique_ptr<Backend> create_backend(const BackendOptions& options);

}  // namespace korvane::platform
