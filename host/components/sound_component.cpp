// The managed state `AudioSender` and the program's own command "play_notification_sound".

#include "components/support.hpp"

namespace korvane::components {

namespace {

void install_own(Services& s) {
    // The program's own commands: exactly one name. Every other bare name is "not found".
    s.commands.add("play_notification_sound", {"volume"}, [&s](Call& c) {
        const std::optional<double> volume = c.args.opt_number("volume");
        if (s.state.audio_sender) audio::play_notification_sound(*s.state.audio_sender, volume);
        c.reply->resolve(nullptr);
    });
}

}  // namespace

std::unique_ptr<app::Component> make_audio_sender_state() {
    // The sender itself is created at start-up with the audio thread; this registration is its
    // place in the component order.
    return std::make_unique<SimpleComponent>("audio-sender", [](Services&) {});
}

std::unique_ptr<app::Component> make_own_commands() { return std::make_unique<SimpleComponent>("own-commands", install_own); }

}  // namespace korvane::components
