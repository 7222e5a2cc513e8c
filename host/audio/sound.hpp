#pragma once
// The notification sound: an unbounded channel of volumes from the command (main thread) to the
// audio thread, which owns the audio output for the life of the process.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace korvane::audio {

struct ChannelState;

// The sending end: the managed state `AudioSender`. Sending never blocks.
class AudioSender {
public:
    AudioSender() = default;
    explicit AudioSender(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
    // False when the audio thread has ended (no device): the volume is dropped.
    bool send(float volume) const;

private:
    std::shared_ptr<ChannelState> state_;
};

// The receiving end, owned by the audio thread.
class AudioReceiver {
public:
    AudioReceiver() = default;
    explicit AudioReceiver(std::shared_ptr<ChannelState> state) : state_(std::move(state)) {}
    // Waits for the next volume.
    float receive() const;
    // Like receive(), but gives up after `timeout_us` (nullopt then).
    std::optional<float> receive_for(int64_t timeout_us) const;
    // The thread is gone; later sends are dropped.
    void close() const;

private:
    std::shared_ptr<ChannelState> state_;
};

struct Channel {
    AudioSender sender;
    AudioReceiver receiver;
};
Channel make_channel();

// The libraries the audio thread opens by soname. The program does not link them: with the codecs
// and sound-server clients they pull in, mapping them before `main` delayed every start, and
// nothing needs them before the window shows.
struct AudioLibraries {
    std::string sdl = "libSDL2-2.0.so.0";
    std::string mixer = "libSDL2_mixer-2.0.so.0";
    // Only to keep ALSA's own messages off stderr; without it the sound still plays (SDL picks
    // another output, or none).
    std::string alsa = "libasound.so.2";
};

// How long the audio thread lets the program start before it loads the libraries and opens the
// output. Loading them keeps the dynamic loader and a core busy for tens of milliseconds, which
// the window's start-up needs at that moment; nothing plays a sound that early.
inline constexpr std::chrono::milliseconds kOpenOutputAfter{2500};

// Starts the audio thread with the runtime's default stack; it is never joined. After `open_after`,
// or at the first volume if one comes sooner (it then plays), it loads the libraries and opens the
// default output at 48 kHz; without either it ends and every later volume is dropped.
void start_audio_thread(AudioReceiver receiver, AudioLibraries libraries = {},
                        std::chrono::milliseconds open_after = kOpenOutputAfter);

// The clip compiled into the program (MP3).
std::span<const unsigned char> notification_clip();

// What "play_notification_sound" does with its argument: absent means 1.0; the volume is clamped
// to 0..1; 0 and below play nothing. Returns the volume that was queued, if any.
std::optional<float> play_notification_sound(const AudioSender& sender, std::optional<double> volume);

}  // namespace korvane::audio
