/*
 * Decodes a command call's arguments and settles its answer. The typed Args getters look a key up,
 * check its JSON type and convert it; a mismatch is thrown as ArgError, which whoever runs the
 * handler has to catch. Responder carries the outcome back: the first resolve or reject uses up
 * its callback, and later ones do nothing.
 */
#include "bridge/call.hpp"

#include <cmath>
#include <limits>

namespace korvane::bridge {

// With the library's default error handler, dump throws on invalid UTF-8; the replace handler
// writes U+FFFD instead, so a bad string still yields an answer.
std::string to_json_text(const json& value) { return value.dump(-1, ' ', /*ensure_ascii=*/true, json::error_handler_t::replace); }

void Responder::resolve(const json& value) {
    if (!settle_) return;
    // The callback is taken out before it runs, so a resolve or reject made from inside it finds
    // settle_ empty and returns. The explicit null is needed because the state of a moved-from
    // std::function is unspecified.
    auto settle = std::move(settle_);
    settle_ = nullptr;
    settle(true, to_json_text(value));
}

void Responder::reject(std::string message) {
    if (!settle_) return;
    auto settle = std::move(settle_);
    settle_ = nullptr;
    settle(false, std::move(message));
}

namespace {

const json& null_value() {
    static const json null;
    return null;
}

[[noreturn]] void type_error(std::string_view key, const json& got, std::string_view expected) {
    throw ArgError{std::string(key), "invalid type: " + Args::describe(got) + ", expected " + std::string(expected)};
}

}  // namespace

std::string Args::describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
        case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + to_json_text(v) + "`";
        case json::value_t::string: {
            std::string s = to_json_text(v);
            // The limit counts the quotes and escapes too. A longer text keeps 60 characters and
            // gains four, ending at 64; the text is ASCII, so no multibyte character is split.
            if (s.size() > 64) s = s.substr(0, 60) + "...\"";
            return "string " + s;
        }
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

const json* Args::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

bool Args::has(std::string_view key) const {
    const json* v = find(key);
    return v && !v->is_null();
}

const json& Args::required(std::string_view key) const {
    const json* v = find(key);
    // Absence alone is caught here. A key present as null is returned and then fails the getter's
    // type check with "invalid type: null".
    if (!v) throw ArgError{std::string(key), "missing required key " + std::string(key)};
    return *v;
}

const json& Args::value(std::string_view key) const {
    const json* v = find(key);
    return v ? *v : null_value();
}

std::string Args::string(std::string_view key) const {
    const json& v = required(key);
    if (!v.is_string()) type_error(key, v, "a string");
    return v.get<std::string>();
}

std::optional<std::string> Args::opt_string(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    return string(key);
}

double Args::number(std::string_view key) const {
    const json& v = required(key);
    if (!v.is_number()) type_error(key, v, "a number");
    return v.get<double>();
}

std::optional<double> Args::opt_number(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    return number(key);
}

int64_t Args::integer(std::string_view key) const {
    const json& v = required(key);
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            type_error(key, v, "an integer that fits 64 bits");
        return static_cast<int64_t>(v.get<uint64_t>());
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // A whole number written as a float passes: 3.0 gives 3, while 3.5 reaches the type error.
        // The bound lies below 2^53, up to which a double holds each integer exactly.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) return static_cast<int64_t>(d);
    }
    type_error(key, v, "an integer");
}

std::optional<int64_t> Args::opt_integer(std::string_view key) const {
    if (!has(key)) return std::nullopt;
    return integer(key);
}

bool Args::boolean(std::string_view key) const {
    const json& v = required(key);
    if (!v.is_boolean()) type_error(key, v, "a boolean");
    return v.get<bool>();
}

uint64_t Args::channel(std::string_view key) const {
    const json& v = required(key);
    if (v.is_object()) {
        auto it = v.find("__channel");
        // The object must hold the id and nothing else: {"__channel": 7} gives 7, while an extra
        // key or a negative id falls through to the type error.
        if (it != v.end() && it->is_number_unsigned() && v.size() == 1) return it->get<uint64_t>();
        if (it != v.end() && it->is_number_integer() && it->get<int64_t>() >= 0 && v.size() == 1)
            return static_cast<uint64_t>(it->get<int64_t>());
    }
    type_error(key, v, "a channel");
}

std::vector<uint8_t> Args::bytes(std::string_view key) const {
    const json& v = required(key);
    if (!v.is_array()) type_error(key, v, "a sequence of bytes");
    std::vector<uint8_t> out;
    out.reserve(v.size());
    for (const json& b : v) {
        // Wrong type and wrong range are told apart: -1 or 1.5 is an invalid type, while 300
        // passes here and is refused below as an invalid value.
        if (!b.is_number_unsigned() && !(b.is_number_integer() && b.get<int64_t>() >= 0)) type_error(key, b, "u8");
        uint64_t n = b.is_number_unsigned() ? b.get<uint64_t>() : static_cast<uint64_t>(b.get<int64_t>());
        if (n > 255) throw ArgError{std::string(key), "invalid value: integer `" + std::to_string(n) + "`, expected u8"};
        out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace korvane::bridge
