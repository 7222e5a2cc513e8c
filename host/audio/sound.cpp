#include "audio/sound.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

extern "C" {
extern const unsigned char korvane_notification_clip[];
extern const unsigned char korvane_notification_clip_end[];
}

namespace korvane::audio {

// GLib's asynchronous queue is the channel: unbounded, and its own locking is the only locking.
struct ChannelState {
    GAsyncQueue* queue = g_async_queue_new();
    std::atomic<bool> receiver_alive{true};
    ~ChannelState() { g_async_queue_unref(queue); }
};

namespace {

// A volume travels as its bit pattern in a pointer-sized word; bit 32 keeps it non-null.
gpointer pack(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return reinterpret_cast<gpointer>(static_cast<uintptr_t>(bits) | (uintptr_t{1} << 32));
}

float unpack(gpointer p) {
    const auto bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) & 0xffffffffu);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

constexpr int kRate = 48000;

// The mixer's per-channel volume has 129 steps; any audible request keeps at least the first.
int mixer_volume(float v) { return std::clamp(static_cast<int>(std::lround(v * MIX_MAX_VOLUME)), 1, MIX_MAX_VOLUME); }

int free_channel() {
    int channel = Mix_GroupAvailable(-1);
    if (channel >= 0) return channel;
    // Every channel is busy: grow, so that every request still plays in full.
    const int had = Mix_AllocateChannels(-1);
    Mix_AllocateChannels(had * 2);
    return Mix_GroupAvailable(-1);
}

// ALSA reports a missing device on stderr by itself; without a device the program is silent, and
// that means no output of any kind.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void audio_main(AudioReceiver receiver) {
    snd_lib_error_set_handler(quiet_alsa);
    // SDL would otherwise take over SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        receiver.close();
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    // 48 kHz is the clip's rate, so it is not resampled at load.
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        receiver.close();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(8);
    // The clip is decoded once and kept; every request plays it on a channel of its own, and the
    // mixer adds up whatever plays at the same time.
    Mix_Chunk* clip = nullptr;
    for (;;) {
        const float volume = receiver.receive();
        if (!clip) {
            const auto bytes = notification_clip();
            clip = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
            if (!clip) continue;  // this request stays silent; the next one tries again
        }
        const int channel = free_channel();
        if (channel < 0) continue;
        Mix_Volume(channel, mixer_volume(volume));
        Mix_PlayChannel(channel, clip, 0);
    }
}

}  // namespace

bool AudioSender::send(float volume) const {
    if (!state_ || !state_->receiver_alive.load(std::memory_order_acquire)) return false;
    g_async_queue_push(state_->queue, pack(volume));
    return true;
}

float AudioReceiver::receive() const { return unpack(g_async_queue_pop(state_->queue)); }

std::optional<float> AudioReceiver::receive_for(int64_t timeout_us) const {
    gpointer p = g_async_queue_timeout_pop(state_->queue, timeout_us);
    if (!p) return std::nullopt;
    return unpack(p);
}

void AudioReceiver::close() const {
    state_->receiver_alive.store(false, std::memory_order_release);
    // Whatever was queued before the thread ended is dropped as well.
    while (g_async_queue_try_pop(state_->queue)) {
    }
}

Channel make_channel() {
    auto state = std::make_shared<ChannelState>();
    return Channel{AudioSender(state), AudioReceiver(state)};
}

void start_audio_thread(AudioReceiver receiver) { std::thread(audio_main, std::move(receiver)).detach(); }

std::span<const unsigned char> notification_clip() {
    return {korvane_notification_clip, static_cast<size_t>(korvane_notification_clip_end - korvane_notification_clip)};
}

std::optional<float> play_notification_sound(const AudioSender& sender, std::optional<double> volume) {
    double v = volume.value_or(1.0);
    if (std::isnan(v)) return std::nullopt;
    v = std::min(std::max(0.0, v), 1.0);
    if (v <= 0.0) return std::nullopt;
    const auto f = static_cast<float>(v);
    sender.send(f);  // a send to an ended audio thread is dropped
    return f;
}

}  // namespace korvane::audio
