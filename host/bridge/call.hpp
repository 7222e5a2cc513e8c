#pragma once
// One host command call as a command handler sees it: who called, the arguments, and the
// responder that settles the page's promise.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::platform {
class Window;
}

namespace korvane::bridge {

using json = nlohmann::json;

// JSON text that is safe to embed in a script: ASCII only, invalid UTF-8 replaced.
std::string to_json_text(const json& value);

// The page that made the call.
struct Caller {
    platform::Window* window = nullptr;  // where channel messages for this page go; null in tests
    std::string label;                   // the calling window's label
    std::string origin;                  // origin of the document the window shows right now
};

// Settles one call exactly once: later attempts are ignored.
class Responder {
public:
    // ok: `text` is the result as JSON text; otherwise `text` is the rejection.
    using Settle = std::function<void(bool ok, std::string text)>;

    explicit Responder(Settle settle) : settle_(std::move(settle)) {}
    void resolve(const json& value);
    void reject(std::string message);
    bool settled() const { return !settle_; }

private:
    Settle settle_;
};

using ResponderPtr = std::shared_ptr<Responder>;

// Thrown by Args when an argument is missing or of the wrong type; the dispatcher turns it into
// "invalid args `{arg}` for command `{command}`: {error}".
struct ArgError {
    std::string arg;
    std::string error;
};

// A command's argument object. Getters throw ArgError with the decoder's text.
class Args {
public:
    explicit Args(const json& object) : object_(object) {}

    // Present and not null.
    bool has(std::string_view key) const;
    const json* find(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> opt_string(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> opt_number(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    std::optional<int64_t> opt_integer(std::string_view key) const;
    bool boolean(std::string_view key) const;
    // A channel the page created, passed as {"__channel": id}.
    uint64_t channel(std::string_view key) const;
    // Bytes as an array of integers 0..255 (how the page sends a Uint8Array).
    std::vector<uint8_t> bytes(std::string_view key) const;
    // Any JSON value; null when absent.
    const json& value(std::string_view key) const;

    // "string \"abc\"", "integer 3", "map", ... as used in type errors.
    static std::string describe(const json& value);

private:
    const json& required(std::string_view key) const;
    const json& object_;
};

struct Call {
    const Caller& caller;
    std::string_view name;     // the full name, "plugin:window|close" or "play_notification_sound"
    std::string_view command;  // the name without component, "close"
    Args args;
    ResponderPtr reply;
};

using Handler = std::function<void(Call&)>;

}  // namespace korvane::bridge
