#pragma once
// The command bridge's dispatcher: takes one call as the page sent it (JSON text with the command
// name, the argument object and the invoke key), checks it, and runs the command.
//
// Order of checks, each with its own rejection:
//   1. the invoke key must be the one this process generated;
//   2. "plugin:{component}|{command}" names go to components, bare names to the program's own
//      commands;
//   3. the permission set must allow the name for the calling window's label and page origin
//      ("Command {name} not allowed by ACL"); the program's own commands are always allowed;
//   4. someone must serve the name ("Command {name} not found");
//   5. the arguments must decode ("invalid args `{arg}` for command `{command}`: {error}").
// A rejected call changes nothing.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/call.hpp"
#include "config/permissions.hpp"

namespace korvane::bridge {

// Calls larger than this are refused before parsing.
inline constexpr size_t kMaxCallBytes = 8u * 1024u * 1024u;
// Deeper nesting of arrays and objects is refused before parsing.
inline constexpr int kMaxJsonDepth = 64;

class Dispatcher {
public:
    Dispatcher(const config::PermissionSet& permissions, std::string invoke_key);

    // Registers a command. `keys` lists every argument name the command accepts; a call with any
    // other key is refused with the argument error. Re-registering a name replaces it.
    void add(std::string name, std::vector<std::string> keys, Handler handler);
    bool serves(std::string_view name) const;

    // Handles one call as the bridge's script world forwards it: the invoke key, immediately
    // followed by the page's own call text {"id": n, "cmd": name, "args": {...}}. `reply` is called
    // exactly once, possibly later, with the text the page reads as its answer:
    // {"id": n, "ok": true, "result": ...} or {"id": n, "ok": false, "error": "..."} (the id is null
    // when the call has no numeric one). The script world passes both texts through unread, so a
    // call is parsed once and its answer written once.
    void dispatch_page_call(const Caller& caller, std::string_view message, std::function<void(std::string)> reply) const;

    // A call as one JSON object that carries the key itself ({"key", "cmd", "args"}); `settle` is
    // called exactly once, possibly later. The tests and the fuzzer use it.
    void dispatch(const Caller& caller, std::string_view message, Responder::Settle settle) const;

    // The same, for an already decoded call (the benchmark and tests use it).
    void dispatch(const Caller& caller, std::string_view name, const json& args, std::string_view key,
                  const ResponderPtr& reply) const;

    const std::string& invoke_key() const { return key_; }

private:
    struct Entry {
        std::vector<std::string> keys;
        Handler handler;
    };
    const config::PermissionSet& permissions_;
    std::string key_;
    std::map<std::string, Entry, std::less<>> commands_;
};

// Constant-time comparison for the invoke key.
bool same_key(std::string_view a, std::string_view b);

// False when `text` nests arrays/objects deeper than `max_depth` (strings are skipped).
bool nesting_within(std::string_view text, int max_depth);

}  // namespace korvane::bridge
