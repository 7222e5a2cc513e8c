#pragma once
// The update feed's JSON answer and the choice of this platform's entry.
//
// Dynamic form: {"version", "notes"?, "pub_date"?, "url", "signature"}.
// Static form:  {"version", "notes"?, "pub_date"?, "platforms": {"linux-x86_64": {"url", "signature"}, …}}.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "updater/version.hpp"

namespace korvane::updater {

// A failure of the update client whose text goes to the web UI unchanged.
class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The answer could not be read as a feed at all (not JSON, not an object, no valid `version`).
// The check logs "failed to deserialize update response: {what}" and moves on to the next endpoint.
class FeedFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Feed {
    std::string version;  // as written in the feed (a leading "v" removed)
    Version parsed;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    nlohmann::json raw;  // the whole answer
};

// The entry of one platform: what to download and its minisign signature (Base64 of the .minisig).
struct Release {
    Feed feed;
    std::string url;
    std::string signature;
};

// Reads the answer. Throws FeedFormatError, or UpdateError with the fixed texts for a bad
// `pub_date` and a missing `url` or `signature`.
Feed parse_feed(std::string_view body);

// Picks the entry of `platform` ("linux-x86_64"): with `platforms`, "{platform}-{kind}" first, then
// "{platform}"; without it, the top-level `url` and `signature`. Throws UpdateError when the
// platform is missing or its download address is not https, FeedFormatError when its entry is not
// an object. Entries of other platforms are not looked at.
Release select_release(const Feed& feed, std::string_view platform, std::string_view kind);

// Strict RFC 3339 date-time ("2025-06-01T12:00:00Z", "…T12:00:00.5+02:00"). Returns the reason when
// the text is not one.
std::optional<std::string> rfc3339_problem(std::string_view text);

}  // namespace korvane::updater
