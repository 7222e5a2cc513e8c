#include "app/startup.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/component_registry.hpp"
#include "app/context.hpp"
#include "assets/app_protocol.hpp"
#include "audio/sound.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "bridge/page_script.hpp"
#include "bridge/resources.hpp"
#include "components/services.hpp"
#include "config/identity.hpp"
#include "platform/platform.hpp"
#include "updater/install.hpp"

namespace korvane::app {

namespace {

int fatal(const char* what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", what, reason.c_str());
    return kFatalExitStatus;
}

// Decompressed files kept between requests. Only files stored as Brotli streams (scripts, styles,
// models) pass through it; pictures and fonts are served in place. The web view keeps what it
// loaded, so a repeated request is rare: a small cache is enough.
constexpr size_t kProtocolCacheBytes = 4u * 1024u * 1024u;

// The version this file is, where the installer of a later start reads it without running the
// file: an update never replaces a program file with an older version than the file says it is.
extern "C" __attribute__((used, section(".korvane_version"))) const char korvane_program_version[] = KORVANE_VERSION;

// The executable file this process was started from, resolved once at start: the update client
// replaces this file and the restart starts it. After an update has replaced that file,
// /proc/self/exe still names the old (deleted) image, so a restart must start the file by its
// path to run the new version.
std::string started_executable() {
    try {
        return updater::running_executable().string();
    } catch (const std::exception&) {
        return {};
    }
}

// A restart replaces this process with a fresh start of the executable, without arguments: the
// installed file (the new version after an update), or this image when that file is gone. By then
// the event loop has ended, and the session-bus name goes with the old connection.
[[noreturn]] void restart(const std::vector<std::string>& argv, const std::string& executable) {
    const std::string program = argv.empty() ? "korvane-fraktionen-app" : argv.front();
    char* args[] = {const_cast<char*>(program.c_str()), nullptr};
    std::fflush(nullptr);
    if (!executable.empty() && ::access(executable.c_str(), X_OK) == 0) ::execv(executable.c_str(), args);
    ::execv("/proc/self/exe", args);
    std::fprintf(stderr, "restarting failed\n");
    std::_Exit(kFatalExitStatus);
}

// Development builds: `make run` signs the demo player in with one command by handing the
// program the player's token in KORVANE_DEV_APP_TOKEN. It becomes the query of the first page's
// address, which the web UI takes as the program's own start (a link from outside would be asked
// about). Whoever sets a program's environment is already the user; the variable is removed at
// once so that a restart does not take it again. Release builds ignore it.
std::string first_page_query() {
#ifdef KORVANE_RELEASE_BUILD
    return {};
#else
    const char* given = std::getenv("KORVANE_DEV_APP_TOKEN");
    if (!given || !*given) return {};
    std::string query = "?app_token=";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : std::string_view(given)) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            query.push_back(static_cast<char>(c));
        } else {
            query.push_back('%');
            query.push_back(kHex[c >> 4]);
            query.push_back(kHex[c & 15]);
        }
    }
    ::unsetenv("KORVANE_DEV_APP_TOKEN");
    return query;
#endif
}

// Files and links dragged onto the window reach the page as events, never as a navigation:
// "drag-enter" and "drag-drop" with {paths, urls, position}, "drag-over" with {position} and
// "drag-leave". Positions are physical pixels in the web view.
void emit_drag_event(bridge::EventHub& events, const platform::DragEvent& drag) {
    using bridge::json;
    using Kind = platform::DragEvent::Kind;
    const json position = {{"x", drag.x}, {"y", drag.y}};
    switch (drag.kind) {
        case Kind::Enter: return events.emit("drag-enter", {{"paths", drag.paths}, {"urls", drag.urls}, {"position", position}});
        case Kind::Over: return events.emit("drag-over", {{"position", position}});
        case Kind::Drop: return events.emit("drag-drop", {{"paths", drag.paths}, {"urls", drag.urls}, {"position", position}});
        case Kind::Leave: return events.emit("drag-leave", nullptr);
    }
}

// The origins a sub-frame may show besides the app: settings of the build, separated by spaces.
std::vector<std::string> frame_origins() {
    std::vector<std::string> out;
    std::string_view all = KORVANE_FRAME_ORIGINS;
    while (!all.empty()) {
        const size_t end = std::min(all.find(' '), all.size());
        if (end > 0) out.emplace_back(all.substr(0, end));
        all.remove_prefix(std::min(end + 1, all.size()));
    }
    return out;
}

}  // namespace

int run_application(int argc, char** argv, RunMode mode) {
    const std::string executable = started_executable();

    // 1.-2. The volume channel and the audio thread, before anything else: opening the device must
    // never hold up start-up (the thread waits a moment before it even loads the audio libraries),
    // and the thread is never joined.
    auto channel = audio::make_channel();
    audio::start_audio_thread(channel.receiver);

    // 3. The application, assembled from its components in their fixed order.
    ComponentRegistry components;
    register_components(components);

    // 4. The context.
    AppContext ctx;
    try {
        ctx = build_context();
    } catch (const std::exception& ex) {
        return fatal("failed to create the application context", ex.what());
    }
    if (!mode.version_override.empty()) ctx.identity.version = mode.version_override;

    std::vector<std::string> args(argv, argv + argc);
    try {
        auto backend = platform::create_backend({.application_id = std::string(ctx.identity.identifier),
                                                 .desktop_entry = std::string(ctx.identity.identifier) + ".desktop",
                                                 .dbus_path = std::string(ctx.identity.dbus_path)});
        assets::AppProtocol protocol(*ctx.assets, kProtocolCacheBytes);

        bridge::Dispatcher dispatcher(*ctx.permissions, bridge::new_invoke_key());
        bridge::EventHub events;
        bridge::ResourceTable resources;
        components::Services services{*backend, dispatcher, events, resources, ctx, args, executable};
        services.state.audio_sender = channel.sender;
        components.install_all(services);

        platform::WebViewOptions web;
        web.data_dir = ctx.web_data_dir;
        web.cache_dir = ctx.web_cache_dir;
        web.scheme = std::string(config::kAppScheme);
        web.serve = [&protocol](std::string_view, std::string_view path) {
            auto answer = protocol.serve(path);
            return platform::SchemeResponse{answer.status, std::move(answer.content_type), answer.body.bytes,
                                            std::move(answer.body.owner)};
        };
        // The root path answers index.html; loading it by name would put "/index.html" in the address
        // bar, which the web UI's router does not know.
        web.start_url = std::string(config::kAppOrigin) + "/" + first_page_query();
        web.app_origin = std::string(config::kAppOrigin);
        web.frame_origins = frame_origins();
        web.bridge.script = [&](std::string_view label) {
            return bridge::page_script(dispatcher.invoke_key(), label, services.intercept_links);
        };
        web.bridge.on_call = [&](platform::Window& window, std::string_view origin, std::string_view message,
                                 std::function<void(std::string)> reply) {
            const bridge::Caller caller{&window, window.label(), std::string(origin)};
            dispatcher.dispatch_page_call(caller, message, std::move(reply));
        };
        web.bridge.on_page_gone = [&](platform::Window& window) {
            events.forget_window(&window);
            resources.forget_window(&window);
            for (auto& gone : services.on_page_gone) gone(window);
        };
        web.on_drag = [&](platform::Window&, const platform::DragEvent& drag) { emit_drag_event(events, drag); };

        platform::RunOptions run;
        run.argv = args;
        run.single_instance = mode.single_instance;
        run.on_forwarded_launch = services.on_forwarded_launch;
        // The main window's page starts loading before the single-instance check; `on_ready` shows it.
        run.early_window = platform::RunOptions::EarlyWindow{ctx.main_window, web};

        std::exception_ptr startup_error;
        int status = backend->run(run, [&] {
            try {
                components.start_all(services);
                backend->create_window(ctx.main_window, web);
            } catch (...) {
                startup_error = std::current_exception();
                backend->quit(kFatalExitStatus);
            }
        });
        if (startup_error) std::rethrow_exception(startup_error);
        if (services.restart_requested) {
            backend.reset();
            restart(args, executable);
        }
        return status;
    } catch (const std::exception& ex) {
        return fatal("error while running the application", ex.what());
    }
}

}  // namespace korvane::app
