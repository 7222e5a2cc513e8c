/*
 * Ties the application, the shared web context, the windows and the desktop services together
 * behind the platform interface. run() claims the single running copy, may start loading the early
 * window, and then enters the application loop; create_window() later adopts that window or builds
 * a fresh one. Both get their web context from ensure_context(), so the windows share one. Closed
 * windows stay in windows_ until the destructor, which is why lookups test alive(). Notifications
 * work only once the startup signal has created their object.
 */
#include "platform/gtk/gtk_backend.hpp"

#include <utility>

#include "platform/gtk/desktop_notifications.hpp"
#include "platform/gtk/monitors.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/web_window.hpp"

namespace korvane::platform::gtk {

namespace {

GtkBackend::ContextHook& context_hook() {
    // Built on first use, so the hook can be set before a backend exists.
    static GtkBackend::ContextHook hook;
    return hook;
}

}  // namespace

// The id is read from options_, not from the parameter, which has been moved from by then. This
// relies on options_ being declared before application_.
GtkBackend::GtkBackend(BackendOptions options) : options_(std::move(options)), application_(options_.application_id) {}

// Windows go before the context their views were created with. Plain member destruction would drop
// notifications_ ahead of the windows; this body fixes the order instead.
GtkBackend::~GtkBackend() {
    early_window_.reset();
    windows_.clear();
    notifications_.reset();
    context_.reset();
}

void GtkBackend::set_context_hook(ContextHook hook) { context_hook() = std::move(hook); }

bool GtkBackend::views_controlled_by_automation() { return static_cast<bool>(context_hook()); }

// Null until the first window, early or not, has made ensure_context() run.
WebKitWebContext* GtkBackend::web_context() const { return context_ ? context_->get() : nullptr; }

WebKitWebView* GtkBackend::main_view() const {
    for (const auto& w : windows_)
        if (w->label() == "main" && w->alive()) return w->view();
    return nullptr;
}

// Returns 0 without entering the loop when claim() reports that there is nothing left for this
// process to run. Both signal handlers are connected before that, so they are in place when the
// application starts up.
int GtkBackend::run(const RunOptions& options, const std::function<void()>& on_ready) {
    application_.open(options);
    // The notifications need the registered application: its bus connection and its actions.
    g_signal_connect(application_.get(), "startup", G_CALLBACK(+[](GApplication* app, gpointer self_ptr) {
                         auto* self = static_cast<GtkBackend*>(self_ptr);
                         self->notifications_ = std::make_unique<DesktopNotifications>(app);
                         // Passes on a callback that was registered before startup, when there was
                         // no notification object to give it to.
                         self->notifications_->on_activated(self->on_notification_activated_);
                     }),
                     this);
    g_signal_connect(application_.get(), "shutdown", G_CALLBACK(+[](GApplication*, gpointer self_ptr) {
                         auto* self = static_cast<GtkBackend*>(self_ptr);
                         if (self->notifications_) self->notifications_->withdraw_all();
                     }),
                     this);
    // The single running copy is claimed before any engine process starts: a second start must
    // never open the running copy's cookies and local storage.
    if (application_.claim(options)) return 0;
    // No bus answers at the address: the web process's sandbox must not try to proxy it.
    if (application_.bus_unreachable()) g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The page's content process starts now and boots while the components start up; by the time
    // the window is created the page is on its way.
    if (options.early_window && !application_.is_remote())
        early_window_ = std::make_unique<WebWindow>(*this, options.early_window->config,
                                                    ensure_context(options.early_window->web), options.early_window->web);
    return application_.run(options, on_ready);
}

// The first caller's options shape the context; on later calls `web` is ignored here and the
// existing context is returned.
WebKitWebContext* GtkBackend::ensure_context(const WebViewOptions& web) {
    if (context_) return context_->get();
    context_ = std::make_unique<WebContext>(web);
    // Runs after context_ is set, so a hook that calls web_context() already gets the new context.
    if (auto& hook = context_hook()) hook(*this, context_->get());
    return context_->get();
}

Window& GtkBackend::create_window(const config::WindowConfig& config, const WebViewOptions& web) {
    std::unique_ptr<WebWindow> window;
    // Moving the early window out leaves early_window_ null, so it is adopted at most once. With
    // another label it stays where it is and keeps loading for a later call.
    if (early_window_ && early_window_->label() == config.label) window = std::move(early_window_);
    else window = std::make_unique<WebWindow>(*this, config, ensure_context(web), web);
    window->open_window(config);
    windows_.push_back(std::move(window));
    // The vector holds pointers, so this reference stays valid when windows_ grows.
    return *windows_.back();
}

std::vector<Window*> GtkBackend::windows() const {
    std::vector<Window*> out;
    for (const auto& w : windows_)
        if (w->alive()) out.push_back(w.get());
    return out;
}

std::vector<Monitor> GtkBackend::monitors() const { return all_monitors(); }

std::optional<Monitor> GtkBackend::primary_monitor() const { return gtk::primary_monitor(); }

// The right and bottom edges are exclusive: a monitor at x 0 with width 1920 covers 0 to 1919, and
// x 1920 belongs to its neighbour. A point in a gap between monitors gives nullopt.
std::optional<Monitor> GtkBackend::monitor_at(int x, int y) const {
    for (const auto& m : monitors())
        if (x >= m.position.x && y >= m.position.y && x < m.position.x + m.size.width && y < m.position.y + m.size.height)
            return m;
    return std::nullopt;
}

Position GtkBackend::cursor_position() const { return pointer_position(); }

Image GtkBackend::decode_image(const std::vector<uint8_t>& bytes) const { return images_.decode(bytes); }

void GtkBackend::load_image(const std::string& path, std::function<void(std::optional<Image>, std::string)> done) {
    images_.load(path, std::move(done));
}

void GtkBackend::open_uri(const std::string& uri, std::function<void(std::string error)> done) {
    launcher_.open_uri(uri, std::move(done));
}

void GtkBackend::reveal_file(const std::string& path, std::function<void(std::string error)> done) {
    launcher_.reveal_file(path, std::move(done));
}

std::string GtkBackend::engine_version() const {
    return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

void GtkBackend::show_notification(const DesktopNotification& notification) {
    // Showing before startup is an error the caller hears about, while withdrawing at that stage
    // does nothing, as nothing can have been shown.
    if (!notifications_) throw PlatformError("no desktop notification service: the application is not registered");
    notifications_->show(notification);
}

void GtkBackend::withdraw_notification(const std::string& id) {
    if (notifications_) notifications_->withdraw(id);
}

// Works before and after startup: the callback is kept for the startup handler and also handed
// over at once when the notification object exists.
void GtkBackend::on_notification_activated(std::function<void(const std::string& id)> activated) {
    on_notification_activated_ = std::move(activated);
    if (notifications_) notifications_->on_activated(on_notification_activated_);
}

void GtkBackend::quit(int status) { application_.quit(status); }

}  // namespace korvane::platform::gtk

namespace korvane::platform {

std::unique_ptr<Backend> create_backend(const BackendOptions& options) { return std::make_unique<gtk::GtkBackend>(options); }

}  // namespace korvane::platform
