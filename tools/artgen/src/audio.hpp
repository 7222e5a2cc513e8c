#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace artgen {

constexpr int kChimeRate = 48000;
// Samples of the two-tone chime, interleaved stereo 16-bit.
std::vector<std::int16_t> chime_samples(std::uint64_t seed);
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& stereo, int rate);
// Encodes the chime with lame (CBR 256 kbit/s, 48 kHz, joint stereo, no tag frame).
std::vector<std::uint8_t> notification_mp3(std::uint64_t seed);

}  // namespace artgen
