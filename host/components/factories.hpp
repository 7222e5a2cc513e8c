#pragma once
// The host's components. Each registers its commands with the dispatcher when the application is
// assembled; app/component_order.cpp fixes their order.

#include <memory>

#include "app/component_registry.hpp"

namespace korvane::components {

// The runtime's own components, present before the configured ones.
std::unique_ptr<app::Component> make_event_component();
std::unique_ptr<app::Component> make_window_component();
std::unique_ptr<app::Component> make_webview_component();
std::unique_ptr<app::Component> make_app_component();
std::unique_ptr<app::Component> make_image_component();
std::unique_ptr<app::Component> make_resources_component();
std::unique_ptr<app::Component> make_path_component();

// The configured components, in the program's fixed order.
std::unique_ptr<app::Component> make_audio_sender_state();
std::unique_ptr<app::Component> make_single_instance_guard();
std::unique_ptr<app::Component> make_link_opener();
std::unique_ptr<app::Component> make_updater_component();
std::unique_ptr<app::Component> make_process_component();
std::unique_ptr<app::Component> make_deep_link_component();
std::unique_ptr<app::Component> make_own_commands();
std::unique_ptr<app::Component> make_notification_component();

}  // namespace korvane::components
