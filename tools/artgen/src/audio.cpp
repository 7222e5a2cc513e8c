/*
 * Synthesises a short two-note chime and encodes it as WAV and MP3. The samples pass from the
 * synthesiser through the WAV writer into a scratch file, which the external lame program
 * converts. Sample rate and stereo layout must agree along that path.
 */
#include "audio.hpp"

#include <algorithm>
#include <cmath>

#include "png_io.hpp"
#include "proc.hpp"
#include "rng.hpp"

namespace artgen {

// The encoder adds its own delay and padding; this many input samples give
// exactly 47 frames of 1152 samples (1.128 s) of output.
constexpr int kChimeSamples = 52600;

// Adds decaying sine partials for both notes, then normalises and fades the mix. The seed affects
// only the partials' starting phases.
std::vector<std::int16_t> chime_samples(std::uint64_t seed) {
    Rng r(mix_seed(seed, name_salt("chime")));
    const double pi = 3.141592653589793;
    struct Note {
        double start, freq, pan;
    };
    // A rising fifth: A5, then E6, like a small bell struck twice.
    const Note notes[] = {{0.0, 880.0, -0.25}, {0.15, 1318.51, 0.25}};
    // Each pair is a frequency ratio and an amplitude; ratios slightly off whole numbers give the
    // bell-like colour.
    const double partials[][2] = {{1.0, 1.0}, {2.0, 0.38}, {3.01, 0.12}, {4.16, 0.07}, {5.43, 0.03}};
    std::vector<double> left(kChimeSamples), right(kChimeSamples);
    for (const auto& n : notes) {
        double phase_jitter = r.range(0, 2 * pi);
        for (int i = 0; i < kChimeSamples; ++i) {
            // Time is relative to the note's start, so the second note stays silent for its first
            // 7200 samples.
            double t = double(i) / kChimeRate - n.start;
            if (t < 0) continue;
            // A 4 ms ramp, 192 samples, avoids a click at the strike.
            double attack = std::min(1.0, t / 0.004);
            double v = 0;
            for (const auto& p : partials) {
                // Higher partials die sooner: the fundamental decays at 4.8 per second, the 5.43
                // partial at about 14.5.
                double decay = std::exp(-t * (2.6 + 2.2 * p[0]));
                v += p[1] * decay * std::sin(2 * pi * n.freq * p[0] * t + phase_jitter * p[0]);
            }
            v *= attack;
            // A pan of -0.25 gives 0.625 to the left and 0.375 to the right.
            left[std::size_t(i)] += v * (1 - n.pan) * 0.5;
            right[std::size_t(i)] += v * (1 + n.pan) * 0.5;
        }
    }
    // Starting above zero prevents a division by zero for silence. One peak for both channels
    // preserves the stereo balance.
    double peak = 1e-9;
    for (int i = 0; i < kChimeSamples; ++i)
        peak = std::max({peak, std::fabs(left[std::size_t(i)]), std::fabs(right[std::size_t(i)])});
    const double gain = 0.7 / peak;  // about -3 dBFS
    std::vector<std::int16_t> out(std::size_t(kChimeSamples) * 2);
    for (int i = 0; i < kChimeSamples; ++i) {
        // Fades over the last 3840 samples and reaches exactly zero on the final one.
        double fade = std::min(1.0, double(kChimeSamples - 1 - i) / (0.08 * kChimeRate));
        out[std::size_t(i) * 2] = std::int16_t(std::lround(left[std::size_t(i)] * gain * fade * 32767));
        out[std::size_t(i) * 2 + 1] = std::int16_t(std::lround(right[std::size_t(i)] * gain * fade * 32767));
    }
    return out;
}

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& s, int rate) {
    std::vector<std::uint8_t> b;
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(std::uint8_t((v >> (8 * i)) & 255));
    };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    std::uint32_t data = std::uint32_t(s.size() * 2);
    tag("RIFF");
    // 36 counts the header bytes after this field: 4 for WAVE, 24 for the format chunk and 8 for
    // the data chunk's header.
    put(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(std::uint32_t(rate), 4);
    // Bytes per second: two channels of two bytes make 4 bytes per frame.
    put(std::uint32_t(rate * 4), 4);
    put(4, 2);
    put(16, 2);
    tag("data");
    put(data, 4);
    for (std::int16_t v : s) put(std::uint16_t(v), 2);
    return b;
}

// The 47 frames hold 54,144 samples, leaving 1,544 beyond the input for the encoder's delay and
// padding.
std::vector<std::uint8_t> notification_mp3(std::uint64_t seed) {
    ScratchDir dir;
    write_file(dir.file("chime.wav"), encode_wav(chime_samples(seed), kChimeRate));
    run_program({ARTGEN_LAME, "--quiet", "--cbr", "-b", "256", "--resample", "48", "-m", "j", "-q", "0", "-t",
                 dir.file("chime.wav"), dir.file("chime.mp3")});
    return read_file(dir.file("chime.mp3"));
}

}  // namespace artgen
