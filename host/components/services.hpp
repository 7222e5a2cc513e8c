#pragma once
// What components get when the application is assembled: the platform, the command table, the
// event hub, the resource table and the managed state.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "bridge/resources.hpp"
#include "platform/platform.hpp"

namespace korvane::app {
struct AppContext;
}

namespace korvane::components {

struct ManagedState {
    std::optional<audio::AudioSender> audio_sender;  // `AudioSender`
};

struct Services {
    platform::Backend& backend;
    bridge::Dispatcher& commands;
    bridge::EventHub& events;
    bridge::ResourceTable& resources;
    const app::AppContext& context;
    std::vector<std::string> argv;  // this process's arguments, program first
    // The program file this process started from, resolved once at start (empty when unknown):
    // the update replaces this file and the restart starts it.
    std::string executable;

    ManagedState state;
    // Set by components while assembling.
    bool intercept_links = false;
    platform::LaunchHandler on_forwarded_launch;
    // Links of the program's scheme, in order, for the page (the deep-link component holds them
    // until the page listens).
    std::function<void(const std::vector<std::string>& links)> receive_links;
    // Called after a page started listening to `event`.
    std::vector<std::function<void(const std::string& event)>> on_listen;
    // Called when a window's page was replaced or the window closed.
    std::vector<std::function<void(platform::Window& window)>> on_page_gone;
    bool restart_requested = false;
};

// The window a command names with its `label` argument. Throws when there is none.
platform::Window& window_arg(Services& services, const bridge::Args& args);

}  // namespace korvane::components
