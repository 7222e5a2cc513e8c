#pragma once
// The real dispatcher, permission set and components over the fake platform: a "main" window and
// one more, as the bridge tests and the dispatcher fuzzer both need them.

#include <string>

#include "app/component_registry.hpp"
#include "app/context.hpp"
#include "audio/sound.hpp"
#include "bridge/dispatcher.hpp"
#include "components/services.hpp"
#include "config/permissions.hpp"
#include "fake_platform.hpp"

namespace korvane::testing {

struct FakeHost {
    FakeHost(const char* invoke_key, const std::string& other_label, std::vector<std::string> argv = {"korvane-fraktionen-app"})
        : dispatcher{config::kPermissions, invoke_key}, services{backend, dispatcher, events, resources, ctx, std::move(argv)} {
        ctx.identity = config::kIdentity;
        ctx.main_window = config::kMainWindow;
        ctx.permissions = &config::kPermissions;
        main = static_cast<FakeWindow*>(&backend.create_window(config::kMainWindow, {}));
        config::WindowConfig other_cfg = config::kMainWindow;
        other_cfg.label = other_label;
        other = static_cast<FakeWindow*>(&backend.create_window(other_cfg, {}));
        services.state.audio_sender = channel.sender;
        app::register_components(registry);
        registry.install_all(services);
    }

    FakeBackend backend;
    app::AppContext ctx;
    bridge::Dispatcher dispatcher;
    bridge::EventHub events;
    bridge::ResourceTable resources;
    audio::Channel channel = audio::make_channel();
    components::Services services;
    app::ComponentRegistry registry;
    FakeWindow* main;
    FakeWindow* other;
};

}  // namespace korvane::testing
