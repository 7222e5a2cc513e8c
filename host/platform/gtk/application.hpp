#pragma once
// The application as the desktop knows it: the display, the GtkApplication with its name on the
// session bus, and the claim of the single running copy (on the bus, or through a socket of the
// user's own when there is no bus).

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class LocalInstance;

class Application {
public:
    explicit Application(std::string application_id);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Opens the display and makes the application object. Throws PlatformError.
    void open(const RunOptions& options);
    GtkApplication* get() const { return app_; }

    // Claims the single running copy when the options ask for one. True when another copy took
    // this start over (through the socket of the user's own): this process then ends with status 0
    // and shows nothing.
    bool claim(const RunOptions& options);
    // After the claim: another copy runs on the session bus, and `run` hands this start to it.
    bool is_remote() const;
    // After the claim: a session-bus address is set but no bus answers there.
    bool bus_unreachable() const { return bus_unreachable_; }

    // Runs the event loop. `on_ready` runs once, for this process's own start; later starts that
    // were handed over reach the options' forwarded-launch handler. Returns the exit status.
    int run(const RunOptions& options, std::function<void()> on_ready);
    void quit(int status);

private:
    bool claim_without_bus(const RunOptions& options);
    static int on_command_line(GApplication* app, GApplicationCommandLine* cmdline, gpointer self);

    std::string id_;
    std::string activation_token_;
    GtkApplication* app_ = nullptr;
    std::unique_ptr<LocalInstance> local_instance_;
    std::function<void()> on_ready_;
    LaunchHandler on_forwarded_launch_;
    int exit_status_ = 0;
    bool bus_unreachable_ = false;
};

}  // namespace korvane::platform::gtk
