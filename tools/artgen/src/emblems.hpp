#pragma once
#include <array>
#include <string>

namespace artgen {

struct Tier {
    const char* file;    // emblem-{file}.png
    const char* colour;  // the ladder's tier colour
};
extern const std::array<Tier, 10> kTiers;

// Rank emblem of tier index 0 (iron) .. 9 (challenger), 200 x 200 view box.
std::string rank_emblem_svg(int tier, int size);

}  // namespace artgen
