#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-pre.release][+build]) and their precedence order. Only a
// strictly greater version is offered as an update.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::updater {

struct Version {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers; empty for a release
    std::string build;             // build metadata; never affects the order
};

// Parses a strict semantic version. Returns nothing for anything else (leading zeros, empty
// identifiers, missing parts, stray characters).
std::optional<Version> parse_version(std::string_view text);

// Precedence: negative when a < b, 0 when equal, positive when a > b. Build metadata is ignored; a
// pre-release ranks below its release; numeric identifiers compare as numbers and below
// alphanumeric ones; a longer identifier list ranks above its prefix.
int compare(const Version& a, const Version& b);

}  // namespace korvane::updater
