#include "app/components.hpp"

namespace korvane::app {

void register_components(ComponentRegistry& registry) {
    // The order is part of the program's behaviour: the single-instance guard must start before
    // anything else can open a window. Components join this list at their place:
    //   1. managed state AudioSender (the notification sound's channel)
    //   2. the single-instance guard, which hands a second start's arguments to the running copy
    //   3. the link opener, with interception of link clicks
    //   4. the update client
    //   5. process control (restart, exit)
    //   6. the deep-link component
    //   7. the handler of the program's own command "play_notification_sound"
    (void)registry;
}

}  // namespace korvane::app
