#include "audio/sound.hpp"

// The headers give the types and constants; the functions come from the libraries opened at run
// time (see AudioLibraries).
#include <SDL.h>
#include <SDL_mixer.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "support/log.hpp"

extern "C" {
extern const unsigned char korvane_notification_clip[];
extern const unsigned char korvane_notification_clip_end[];
}

namespace korvane::audio {

// An unbounded queue of volumes; its lock is the only lock the audio thread shares.
struct ChannelState {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<float> volumes;
    std::atomic<bool> receiver_alive{true};
};

namespace {

constexpr int kRate = 48000;

// The dozen functions the audio thread calls, looked up once in the libraries it opened.
struct Api {
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_RWFromConstMem) RWFromConstMem = nullptr;
    decltype(&Mix_Init) Init = nullptr;
    decltype(&Mix_Quit) Quit = nullptr;
    decltype(&Mix_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&Mix_AllocateChannels) AllocateChannels = nullptr;
    decltype(&Mix_GroupAvailable) GroupAvailable = nullptr;
    decltype(&Mix_LoadWAV_RW) LoadWAV_RW = nullptr;
    decltype(&Mix_Volume) Volume = nullptr;
    // Mix_PlayChannel is only a macro for this before mixer 2.6; this one every version exports.
    decltype(&Mix_PlayChannelTimed) PlayChannelTimed = nullptr;
};

template <typename F>
bool bind(void* library, const char* name, F& out, std::string& missing) {
    out = reinterpret_cast<F>(dlsym(library, name));
    if (!out) missing += missing.empty() ? name : std::string(", ") + name;
    return out != nullptr;
}

// Opens SDL and the mixer and fills `api`; on failure says why (for the debug log). The libraries
// stay loaded for the life of the process once SDL has run, so only a failed lookup closes them.
bool load(const AudioLibraries& libs, Api& api, std::string& why) {
    void* sdl = dlopen(libs.sdl.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!sdl) {
        why = dlerror();
        return false;
    }
    void* mixer = dlopen(libs.mixer.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mixer) {
        why = dlerror();
        dlclose(sdl);
        return false;
    }
    std::string missing;
    bind(sdl, "SDL_SetHint", api.SetHint, missing);
    bind(sdl, "SDL_InitSubSystem", api.InitSubSystem, missing);
    bind(sdl, "SDL_QuitSubSystem", api.QuitSubSystem, missing);
    bind(sdl, "SDL_RWFromConstMem", api.RWFromConstMem, missing);
    bind(mixer, "Mix_Init", api.Init, missing);
    bind(mixer, "Mix_Quit", api.Quit, missing);
    bind(mixer, "Mix_OpenAudioDevice", api.OpenAudioDevice, missing);
    bind(mixer, "Mix_AllocateChannels", api.AllocateChannels, missing);
    bind(mixer, "Mix_GroupAvailable", api.GroupAvailable, missing);
    bind(mixer, "Mix_LoadWAV_RW", api.LoadWAV_RW, missing);
    bind(mixer, "Mix_Volume", api.Volume, missing);
    bind(mixer, "Mix_PlayChannelTimed", api.PlayChannelTimed, missing);
    if (!missing.empty()) {
        why = libs.sdl + " / " + libs.mixer + " lack " + missing;
        dlclose(mixer);
        dlclose(sdl);
        return false;
    }
    return true;
}

// ALSA reports a missing device on stderr by itself; without a device the program is silent, and
// that means no output of any kind.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

// SDL opens ALSA itself, by the same soname, so the handler set here is the one its ALSA output
// reports through. The library stays loaded: SDL keeps using it.
void quiet_alsa_messages(const std::string& soname) {
    void* alsa = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;  // then SDL cannot use ALSA either, and nothing of it can print
    decltype(&snd_lib_error_set_handler) set_handler = nullptr;
    std::string missing;
    if (bind(alsa, "snd_lib_error_set_handler", set_handler, missing)) set_handler(quiet_alsa);
}

// The mixer's per-channel volume has 129 steps; any audible request keeps at least the first.
int mixer_volume(float v) { return std::clamp(static_cast<int>(std::lround(v * MIX_MAX_VOLUME)), 1, MIX_MAX_VOLUME); }

int free_channel(const Api& mix) {
    int channel = mix.GroupAvailable(-1);
    if (channel >= 0) return channel;
    // Every channel is busy: grow, so that every request still plays in full.
    const int had = mix.AllocateChannels(-1);
    mix.AllocateChannels(had * 2);
    return mix.GroupAvailable(-1);
}

void audio_main(AudioReceiver receiver, AudioLibraries libs, std::chrono::milliseconds open_after) {
    // A volume that arrives before the output is open plays as soon as it is.
    std::optional<float> early = receiver.receive_for(std::chrono::duration_cast<std::chrono::microseconds>(open_after).count());
    Api api;
    std::string why;
    if (!load(libs, api, why)) {
        // Like a machine without an audio device: silent, and nothing on stderr.
        log::debug("audio: no sound, the audio libraries could not be loaded: " + why);
        receiver.close();
        return;
    }
    quiet_alsa_messages(libs.alsa);
    // SDL would otherwise take over SIGINT and SIGTERM.
    api.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (api.InitSubSystem(SDL_INIT_AUDIO) != 0) {
        receiver.close();
        return;
    }
    api.Init(MIX_INIT_MP3);
    // 48 kHz is the clip's rate, so it is not resampled at load.
    if (api.OpenAudioDevice(kRate, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE) != 0) {
        receiver.close();
        api.Quit();
        api.QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    api.AllocateChannels(8);
    // The clip is decoded once and kept; every request plays it on a channel of its own, and the
    // mixer adds up whatever plays at the same time.
    Mix_Chunk* clip = nullptr;
    for (;;) {
        const float volume = early ? *std::exchange(early, std::nullopt) : receiver.receive();
        if (!clip) {
            const auto bytes = notification_clip();
            clip = api.LoadWAV_RW(api.RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
            if (!clip) continue;  // this request stays silent; the next one tries again
        }
        const int channel = free_channel(api);
        if (channel < 0) continue;
        api.Volume(channel, mixer_volume(volume));
        api.PlayChannelTimed(channel, clip, 0, -1);
    }
}

}  // namespace

bool AudioSender::send(float volume) const {
    if (!state_ || !state_->receiver_alive.load(std::memory_order_acquire)) return false;
    {
        std::lock_guard lock(state_->mutex);
        state_->volumes.push_back(volume);
    }
    state_->ready.notify_one();
    return true;
}

float AudioReceiver::receive() const {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->volumes.empty(); });
    const float v = state_->volumes.front();
    state_->volumes.pop_front();
    return v;
}

std::optional<float> AudioReceiver::receive_for(int64_t timeout_us) const {
    std::unique_lock lock(state_->mutex);
    if (!state_->ready.wait_for(lock, std::chrono::microseconds(timeout_us), [&] { return !state_->volumes.empty(); }))
        return std::nullopt;
    const float v = state_->volumes.front();
    state_->volumes.pop_front();
    return v;
}

void AudioReceiver::close() const {
    state_->receiver_alive.store(false, std::memory_order_release);
    // Whatever was queued before the thread ended is dropped as well.
    std::lock_guard lock(state_->mutex);
    state_->volumes.clear();
}

Channel make_channel() {
    auto state = std::make_shared<ChannelState>();
    return Channel{AudioSender(state), AudioReceiver(state)};
}

void start_audio_thread(AudioReceiver receiver, AudioLibraries libraries, std::chrono::milliseconds open_after) {
    std::thread(audio_main, std::move(receiver), std::move(libraries), open_after).detach();
}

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
