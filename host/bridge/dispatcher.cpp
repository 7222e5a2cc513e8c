/*
 * Checks a command call and runs the handler registered for it. Two entry points take text, one
 * with the invoke key in front of the JSON and one with the key inside it; both limit size and
 * nesting before they parse, then hand the decoded call to the last dispatch overload. That one
 * checks key, permission, name and argument names before the handler runs. Refusals and caught
 * handler errors go out through the same Responder as results, so the first answer wins.
 */
#include "bridge/dispatcher.hpp"

#include <algorithm>
#include <exception>

namespace korvane::bridge {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// "plugin:window|close" → "close"; a bare name is its own command name.
std::string_view command_part(std::string_view name) {
    if (name.substr(0, kPluginPrefix.size()) != kPluginPrefix) return name;
    auto bar = name.find('|');
    return bar == std::string_view::npos ? name.substr(kPluginPrefix.size()) : name.substr(bar + 1);
}

std::string arg_error_text(std::string_view arg, std::string_view command, std::string_view error) {
    return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) + "`: " + std::string(error);
}

}  // namespace

bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differences are collected without an early exit, so for equal lengths the number of steps
    // does not depend on where the first mismatch is.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// One pass over the raw text counts open brackets outside strings: with max_depth 2, "[[]]" passes
// and "[[[" stops at the third bracket. Closers are not paired with openers; malformed text is
// left for the parser to refuse.
bool nesting_within(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            // An escaped quote must not end the string: in "a\"[" the bracket is still text.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') in_string = true;
        else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Only a reference to the permission set is kept, so the set must outlive the dispatcher.
Dispatcher::Dispatcher(const config::PermissionSet& permissions, std::string invoke_key)
    : permissions_(permissions), key_(std::move(invoke_key)) {}

void Dispatcher::add(std::string name, std::vector<std::string> keys, Handler handler) {
    commands_[std::move(name)] = Entry{std::move(keys), std::move(handler)};
}

bool Dispatcher::serves(std::string_view name) const { return commands_.find(name) != commands_.end(); }

void Dispatcher::dispatch_page_call(const Caller& caller, std::string_view message,
                                    std::function<void(std::string)> reply) const {
    const bool key_ok = message.size() >= key_.size() && same_key(message.substr(0, key_.size()), key_);
    // substr throws when it starts past the end, so a message shorter than the key is clamped to
    // an empty body.
    const std::string_view body = message.substr(std::min(message.size(), key_.size()));
    const bool bounded = body.size() <= kMaxCallBytes && nesting_within(body, kMaxJsonDepth);
    // Parsing is skipped when the key or a limit failed. The value is then null and has no id, so
    // those refusals answer with "id":null. Malformed text gives a discarded value instead of an
    // exception.
    const json call = key_ok && bounded ? json::parse(body, nullptr, /*allow_exceptions=*/false) : json();

    // The id goes back as the page wrote it, so that the page can match the answer to its call.
    std::string id = "null";
    if (call.is_object())
        if (auto it = call.find("id"); it != call.end() && it->is_number()) id = to_json_text(*it);
    // A result arrives as JSON text and is inserted as it is; an error is plain text and is quoted
    // and escaped here. The id is captured by value because a handler may answer after this
    // function has returned.
    auto answer = std::make_shared<Responder>([id, reply = std::move(reply)](bool ok, std::string text) {
        reply(ok ? "{\"id\":" + id + ",\"ok\":true,\"result\":" + text + "}"
                 : "{\"id\":" + id + ",\"ok\":false,\"error\":" + to_json_text(text) + "}");
    });

    if (!key_ok) return answer->reject("bridge call refused: invalid invoke key");
    if (body.size() > kMaxCallBytes) return answer->reject("bridge call refused: larger than 8 MiB");
    if (!bounded) return answer->reject("bridge call refused: nested too deeply");
    if (call.is_discarded() || !call.is_object()) return answer->reject("bridge call refused: not a JSON object");
    static const json kNoArgs = json::object();
    auto cmd = call.find("cmd");
    auto args = call.find("args");
    if (cmd == call.end() || !cmd->is_string()) return answer->reject("bridge call refused: no command name");
    if (args != call.end() && !args->is_null() && !args->is_object())
        return answer->reject("bridge call refused: the arguments are not an object");
    const json& arg_object = (args == call.end() || args->is_null()) ? kNoArgs : *args;
    dispatch(caller, cmd->get_ref<const std::string&>(), arg_object, key_, answer);
}

void Dispatcher::dispatch(const Caller& caller, std::string_view message, Responder::Settle settle) const {
    auto reply = std::make_shared<Responder>(std::move(settle));
    if (message.size() > kMaxCallBytes) return reply->reject("bridge call refused: larger than 8 MiB");
    if (!nesting_within(message, kMaxJsonDepth)) return reply->reject("bridge call refused: nested too deeply");
    json call = json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (call.is_discarded() || !call.is_object()) return reply->reject("bridge call refused: not a JSON object");

    static const json kNoArgs = json::object();
    auto key = call.find("key");
    auto cmd = call.find("cmd");
    auto args = call.find("args");
    if (key == call.end() || !key->is_string() || !same_key(key->get_ref<const std::string&>(), key_))
        return reply->reject("bridge call refused: invalid invoke key");
    if (cmd == call.end() || !cmd->is_string()) return reply->reject("bridge call refused: no command name");
    if (args != call.end() && !args->is_null() && !args->is_object())
        return reply->reject("bridge call refused: the arguments are not an object");
    const json& arg_object = (args == call.end() || args->is_null()) ? kNoArgs : *args;
    dispatch(caller, cmd->get_ref<const std::string&>(), arg_object, key->get_ref<const std::string&>(), reply);
}

void Dispatcher::dispatch(const Caller& caller, std::string_view name, const json& args, std::string_view key,
                          const ResponderPtr& reply) const {
    // 1. The invoke key.
    if (!same_key(key, key_)) return reply->reject("bridge call refused: invalid invoke key");

    // 2. + 3. Component commands must be in the permission set for this window and page; the
    // program's own commands are always allowed, but only to pages of the app origin.
    const bool component = name.substr(0, kPluginPrefix.size()) == kPluginPrefix;
    const bool allowed =
        component ? permissions_.allows(name, caller.label, caller.origin) : caller.origin == permissions_.origin;
    // Permission is decided before the lookup, so a name that is not allowed gets this answer
    // whether or not anyone serves it.
    if (!allowed) return reply->reject("Command " + std::string(name) + " not allowed by ACL");

    // 4. Someone must serve it.
    auto it = commands_.find(name);
    if (it == commands_.end()) return reply->reject("Command " + std::string(name) + " not found");

    // 5. Arguments: unknown keys first, then the command decodes what it reads.
    const std::string_view command = command_part(name);
    if (!args.is_object())
        return reply->reject(arg_error_text("args", command, "invalid type: " + Args::describe(args) + ", expected a map"));
    // Only names are compared here. A missing key or a wrong type shows up when the handler reads
    // it, so a handler must read its arguments before it changes anything if a rejected call is to
    // have no effect.
    for (const auto& [k, v] : args.items()) {
        const auto& keys = it->second.keys;
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            return reply->reject(arg_error_text(k, command, "unknown field `" + k + "`"));
    }
    // Call refers to data that may be gone once dispatch returns: a handler that answers later has
    // to copy the arguments it needs and keep its own copy of the reply pointer.
    Call call{caller, name, command, Args(args), reply};
    try {
        it->second.handler(call);
    } catch (const ArgError& e) {
        // ArgError does not derive from std::exception, so it needs its own clause. If the handler
        // has already answered, this reject is ignored.
        reply->reject(arg_error_text(e.arg, command, e.error));
    } catch (const std::exception& e) {
        reply->reject(e.what());
    }
}

}  // namespace korvane::bridge
