// The audio thread loads SDL and the mixer itself, a moment after the start or at the first sound.
// With SDL's disk driver the real libraries play the clip into a file; when a library or one of its
// functions is missing, the thread ends the way it does without an audio device (later volumes are
// dropped) instead of crashing the program.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

#include "audio/sound.hpp"

namespace korvane::audio {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Sound : public ::testing::Test {
protected:
    void SetUp() override {
        capture_ = fs::temp_directory_path() / ("korvane-sound-" + std::to_string(::getpid()) + ".raw");
        fs::remove(capture_);
        // Whenever the real libraries are loaded, their output goes to this file and never to a
        // device: a thread that should have given up but opened the output would keep accepting.
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", capture_.c_str(), 1);
    }
    void TearDown() override { fs::remove(capture_); }

    // The loudest left-channel sample captured so far (S16LE stereo).
    int captured_peak() const {
        std::ifstream in(capture_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int peak = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            const auto v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(v)));
        }
        return peak;
    }

    // Waits until the capture holds a loud sample, or until `until`; returns the peak.
    int peak_within(std::chrono::steady_clock::time_point until) const {
        int peak = 0;
        while ((peak = captured_peak()) < 1000 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
        return peak;
    }

    fs::path capture_;
};

// Sends until the audio thread has closed its end, or gives up after `limit`.
bool closes_within(const AudioSender& sender, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (!sender.send(0.5f)) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_F(Sound, TheOutputOpensAfterTheStartAndPlaysTheClip) {
    Channel channel = make_channel();
    start_audio_thread(channel.receiver, {}, 300ms);
    // Not while the program starts...
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(capture_)) << "the output opened before the wait was over";
    // ...but without waiting for a sound.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!fs::exists(capture_) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(capture_)) << "the disk driver never opened its file";
    EXPECT_EQ(play_notification_sound(channel.sender, 1.0), 1.0f);
    EXPECT_GE(peak_within(until), 1000) << "the clip was not played";
    EXPECT_TRUE(channel.sender.send(0.5f)) << "the audio thread ended";
}

TEST_F(Sound, ASoundAskedForBeforeTheOutputIsOpenPlays) {
    Channel channel = make_channel();
    start_audio_thread(channel.receiver, {}, std::chrono::minutes(10));
    EXPECT_EQ(play_notification_sound(channel.sender, 1.0), 1.0f);
    EXPECT_GE(peak_within(std::chrono::steady_clock::now() + 20s), 1000) << "the early sound was lost";
}

TEST_F(Sound, AMissingLibraryOrFunctionLeavesTheProgramSilent) {
    struct Case {
        const char* name;
        AudioLibraries libraries;
    } cases[] = {
        {"no SDL", {.sdl = "libSDL2-korvane-absent.so.0"}},
        {"no mixer", {.mixer = "libSDL2_mixer-korvane-absent.so.0"}},
        // A library that is there but has none of the mixer's functions.
        {"no mixer functions", {.mixer = "libasound.so.2"}},
    };
    for (const auto& c : cases) {
        Channel channel = make_channel();
        start_audio_thread(channel.receiver, c.libraries);
        EXPECT_TRUE(closes_within(channel.sender, 10s)) << c.name;
        // Exactly as without a device: the command still queues nothing and reports no error.
        EXPECT_EQ(play_notification_sound(channel.sender, 0.8), 0.8f) << c.name;
        EXPECT_FALSE(channel.sender.send(1.0f)) << c.name;
    }
    EXPECT_FALSE(fs::exists(capture_)) << "an output was opened";
}

}  // namespace
}  // namespace korvane::audio
