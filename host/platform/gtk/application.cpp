#include "platform/gtk/application.hpp"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/gtk/activation.hpp"
#include "platform/gtk/local_instance.hpp"

namespace korvane::platform::gtk {

namespace {

// Settings that must be made before GTK opens the display.
void prepare_display(const std::string& application_id) {
    // The window's class (X11) and application id (Wayland) name the desktop entry.
    g_set_prgname(application_id.c_str());
    // X11 (through XWayland on a Wayland desktop) where both are there: only X11 lets a program
    // centre its window, keep a minimum size on an edge drag, badge its icon and ask for
    // attention. GDK_BACKEND still decides when the user sets it.
    gdk_set_allowed_backends("x11,wayland");
}

}  // namespace

Application::Application(std::string application_id) : id_(std::move(application_id)) {}

Application::~Application() {
    local_instance_.reset();
    if (app_) g_object_unref(app_);
}

void Application::open(const RunOptions& options) {
    on_forwarded_launch_ = options.on_forwarded_launch;
    prepare_display(id_);
    activation_token_ = take_activation_token();
    // Without a display GTK would exit on its own; report it as a failure of running instead.
    if (!gtk_init_check(nullptr, nullptr)) throw PlatformError("cannot open the display");
    // GTK's start-up derives the class from the program name (capitalised); the entry's is exact.
    gdk_set_program_class(id_.c_str());
    GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
    if (!options.single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    app_ = gtk_application_new(id_.c_str(), flags);
    if (!app_) throw PlatformError("the application object could not be created");
    g_signal_connect(app_, "command-line", G_CALLBACK(on_command_line), this);
}

bool Application::claim(const RunOptions& options) {
    if (!options.single_instance) return false;
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(app_), nullptr, &error)) {
        std::fprintf(stderr, "%s: cannot register with the session bus (%s); running as a separate copy\n", id_.c_str(),
                     error ? error->message : "unknown error");
        g_clear_error(&error);
        return false;
    }
    if (!g_application_get_is_remote(G_APPLICATION(app_)) && !g_application_get_dbus_connection(G_APPLICATION(app_))) {
        bus_unreachable_ = true;
        return claim_without_bus(options);
    }
    return false;
}

bool Application::is_remote() const {
    return g_application_get_is_registered(G_APPLICATION(app_)) && g_application_get_is_remote(G_APPLICATION(app_));
}

bool Application::claim_without_bus(const RunOptions& options) {
    // No session bus: the same guarantee through a socket only this user can reach.
    const char* id = id_.c_str();
    auto dir = LocalInstance::directory(id_);
    if (!dir) {
        std::fprintf(stderr, "%s: no session bus and no usable $XDG_RUNTIME_DIR; running as a separate copy\n", id);
        return false;
    }
    Launch launch{options.argv, {}, activation_token_};
    gchar* cwd = g_get_current_dir();
    launch.cwd = cwd;
    g_free(cwd);
    auto instance = std::make_unique<LocalInstance>();
    std::string note;
    switch (instance->claim(*dir, launch, on_forwarded_launch_, note)) {
        case LocalInstance::Outcome::Forwarded: return true;
        case LocalInstance::Outcome::Separate:
            std::fprintf(stderr, "%s: no session bus and %s; running as a separate copy\n", id, note.c_str());
            return false;
        case LocalInstance::Outcome::Primary:
            std::fprintf(stderr, "%s: no session bus; the single running copy is kept through %s\n", id,
                         instance->socket_path().c_str());
            local_instance_ = std::move(instance);
            return false;
    }
    return false;
}

int Application::run(const RunOptions& options, std::function<void()> on_ready) {
    on_ready_ = std::move(on_ready);
    // Only the single-instance guard looks at the arguments; the program has no options.
    std::vector<char*> argv;
    for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty()) argv.push_back(const_cast<char*>("korvane-fraktionen-app"));
    argv.push_back(nullptr);
    // Ending the session or Ctrl+C ends the program as closing its window does: the loop stops,
    // the windows go and with them the engine's processes, and the status is 0.
    const auto on_signal = +[](gpointer self) -> gboolean {
        static_cast<Application*>(self)->quit(0);
        return G_SOURCE_CONTINUE;
    };
    const guint term = g_unix_signal_add(SIGTERM, on_signal, this);
    const guint interrupt = g_unix_signal_add(SIGINT, on_signal, this);
    const int status = g_application_run(G_APPLICATION(app_), static_cast<int>(argv.size() - 1), argv.data());
    g_source_remove(term);
    g_source_remove(interrupt);
    return status != 0 ? status : exit_status_;
}

void Application::quit(int status) {
    exit_status_ = status;
    if (app_) g_application_quit(G_APPLICATION(app_));
}

int Application::on_command_line(GApplication*, GApplicationCommandLine* cmdline, gpointer self_ptr) {
    auto* self = static_cast<Application*>(self_ptr);
    if (!g_application_command_line_get_is_remote(cmdline)) {
        // The running copy's own start.
        if (self->on_ready_) std::exchange(self->on_ready_, nullptr)();
        return 0;
    }
    Launch launch;
    gint argc = 0;
    gchar** argv = g_application_command_line_get_arguments(cmdline, &argc);
    launch.argv.assign(argv, argv + argc);
    g_strfreev(argv);
    const gchar* cwd = g_application_command_line_get_cwd(cmdline);
    launch.cwd = cwd ? cwd : "";
    if (GVariant* data = g_application_command_line_get_platform_data(cmdline)) {
        const char* token = nullptr;
        if (g_variant_lookup(data, "activation-token", "&s", &token) ||
            g_variant_lookup(data, "desktop-startup-id", "&s", &token))
            launch.activation_token = token;
        g_variant_unref(data);
    }
    if (self->on_forwarded_launch_) self->on_forwarded_launch_(launch);
    return 0;
}

}  // namespace korvane::platform::gtk
