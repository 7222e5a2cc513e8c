#include "app/component_registry.hpp"

#include "components/factories.hpp"

namespace korvane::app {

void register_components(ComponentRegistry& registry) {
    // The runtime's own components come first: events, windows and web views, app information,
    // images, resources and paths. Every configured component below may rely on them.
    registry.add(components::make_event_component());
    registry.add(components::make_window_component());
    registry.add(components::make_webview_component());
    registry.add(components::make_app_component());
    registry.add(components::make_image_component());
    registry.add(components::make_resources_component());
    registry.add(components::make_path_component());

    // The configured components. The order is part of the program's behaviour: the single-instance
    // guard must start before anything else can open a window.
    //   1. managed state AudioSender (the notification sound's channel)
    registry.add(components::make_audio_sender_state());
    //   2. the single-instance guard, which hands a second start's arguments to the running copy
    registry.add(components::make_single_instance_guard());
    //   3. the link opener, with interception of link clicks
    registry.add(components::make_link_opener());
    //   4. the update client
    registry.add(components::make_updater_component());
    //   5. process control (restart, exit)
    registry.add(components::make_process_component());
    //   6. the deep-link component
    registry.add(components::make_deep_link_component());
    //   7. the handler of the program's own command "play_notification_sound"
    registry.add(components::make_own_commands());
    //   8. desktop notifications, shown and withdrawn by the page, with one event for a click
    registry.add(components::make_notification_component());
}

}  // namespace korvane::app
