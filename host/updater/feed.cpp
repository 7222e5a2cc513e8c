/*
 * Turns the text of an update answer into a Feed and then into the Release for one platform.
 * parse_feed checks the common fields and keeps the whole JSON in Feed::raw; select_release later
 * reads the platform's entry from there. The split means that a missing top-level download is
 * reported while parsing, but a missing platform only on selection. The exception type matters:
 * FeedFormatError stands for an unreadable answer, UpdateError for a readable one that cannot be
 * used.
 */
#include "updater/feed.hpp"

#include "updater/endpoint.hpp"

namespace korvane::updater {

namespace {

using nlohmann::json;

constexpr const char* kNoUrl = "the `url` field was not set on the updater response";
constexpr const char* kNoSignature = "the `signature` field was not set on the updater response";

// Reports false when the range runs past the end, so callers may ask about any position without
// checking the length first.
bool digits(std::string_view s, size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Does no checking of its own: digits must have accepted the same range before. "07" gives 0 * 10
// + 0, then 0 * 10 + 7 = 7.
int number(std::string_view s, size_t pos, size_t n) {
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// A string field that may be absent or null; any other type is a format error.
std::optional<std::string> optional_string(const json& obj, const char* key) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw FeedFormatError(std::string("the field `") + key + "` must be a string");
    return it->get<std::string>();
}

// Reads `url` and `signature` of a platform entry or of the dynamic form.
void read_download(const json& obj, std::string& url, std::string& signature) {
    // An empty string counts as missing. The outputs are assigned only after both fields have
    // passed, so a throw leaves them untouched.
    auto u = optional_string(obj, "url");
    if (!u || u->empty()) throw UpdateError(kNoUrl);
    auto s = optional_string(obj, "signature");
    if (!s || s->empty()) throw UpdateError(kNoSignature);
    url = std::move(*u);
    signature = std::move(*s);
}

}  // namespace

// Returns nullopt for a valid text. The fixed-width part is checked first, then the ranges, then
// the variable tail from index 19 on.
std::optional<std::string> rfc3339_problem(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS[.frac](Z|±HH:MM)
    if (!digits(s, 0, 4) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
        return "expected a date-time like 2025-06-01T12:00:00Z";
    // Indexing up to 19 is within bounds from here on: the shortest valid text has 19 characters
    // plus "Z", and shorter ones were refused above.
    if (s[10] != 'T' && s[10] != 't') return "the date and the time must be separated by \"T\"";
    if (!digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2) || s[16] != ':' || !digits(s, 17, 2))
        return "the time must be written as HH:MM:SS";
    const int year = number(s, 0, 4), month = number(s, 5, 2), day = number(s, 8, 2);
    const int hour = number(s, 11, 2), minute = number(s, 14, 2), second = number(s, 17, 2);
    if (month < 1 || month > 12) return "the month is out of range";
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not; so 2024-02-29 passes with max_day 29 and
    // 1900-02-29 fails with 28.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int max_day = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > max_day) return "the day is out of range";
    // Second 60 is let through because RFC 3339 allows leap seconds.
    if (hour > 23 || minute > 59 || second > 60) return "the time is out of range";
    size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        const size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == start) return "the fraction of a second has no digits";
    }
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        // The length test must come before s[i + 3] is read. For "+02:00" at i = 19 the colon is
        // at 22, the minutes are at 23 and 24, and i ends at 25.
        if (!digits(s, i + 1, 2) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2))
            return "the UTC offset must be written as +HH:MM";
        if (number(s, i + 1, 2) > 23 || number(s, i + 4, 2) > 59) return "the UTC offset is out of range";
        i += 6;
    } else {
        return "the UTC offset is missing (Z or +HH:MM)";
    }
    if (i != s.size()) return "unexpected characters after the date-time";
    return std::nullopt;
}

Feed parse_feed(std::string_view body) {
    json doc;
    try {
        doc = json::parse(body);
    } catch (const json::exception& e) {
        throw FeedFormatError(e.what());
    }
    if (!doc.is_object()) throw FeedFormatError("expected a JSON object");

    Feed feed;
    auto version = optional_string(doc, "version");
    if (!version) throw FeedFormatError("missing field `version`");
    std::string_view v = *version;
    // One leading "v" is dropped: "v1.2.3" is parsed and stored as "1.2.3", while the error text
    // below quotes the original.
    if (!v.empty() && v[0] == 'v') v.remove_prefix(1);
    auto parsed = parse_version(v);
    if (!parsed) throw FeedFormatError("`" + *version + "` is not a semantic version");
    feed.version = std::string(v);
    feed.parsed = std::move(*parsed);
    feed.notes = optional_string(doc, "notes");
    // The call still has an effect: a `name` that is neither a string nor null throws
    // FeedFormatError.
    optional_string(doc, "name");  // accepted, unused

    auto date = doc.find("pub_date");
    if (date != doc.end() && !date->is_null()) {
        if (!date->is_string()) throw UpdateError("invalid value for `pub_date`: expected a string");
        if (auto problem = rfc3339_problem(date->get_ref<const std::string&>()))
            throw UpdateError("invalid value for `pub_date`: " + *problem);
        feed.pub_date = date->get<std::string>();
    }

    auto platforms = doc.find("platforms");
    if (platforms != doc.end() && !platforms->is_null()) {
        // Only this platform's entry is read (select_release): a broken entry of another platform
        // must not keep this one from its update.
        if (!platforms->is_object()) throw FeedFormatError("the field `platforms` must be an object");
    } else {
        // The values are dropped; reading them here makes a missing `url` or `signature` fail now.
        // select_release reads them again from raw.
        std::string url, signature;
        read_download(doc, url, signature);
    }
    // Must come last: `date` and `platforms` are iterators into doc.
    feed.raw = std::move(doc);
    return feed;
}

Release select_release(const Feed& feed, std::string_view platform, std::string_view kind) {
    // The Release holds its own copy of the feed, so it does not depend on the caller's object.
    Release r{feed, {}, {}};
    auto platforms = feed.raw.find("platforms");
    // A null `platforms` is not an object and leads to the top-level fields, as in parse_feed.
    if (platforms != feed.raw.end() && platforms->is_object()) {
        // For "linux-x86_64" and kind "deb" this looks for "linux-x86_64-deb", then for
        // "linux-x86_64".
        const std::string with_kind = std::string(platform) + "-" + std::string(kind);
        auto it = platforms->find(with_kind);
        if (it == platforms->end()) it = platforms->find(std::string(platform));
        if (it == platforms->end())
            throw UpdateError("the platform `" + with_kind + "` or `" + std::string(platform) +
                              "` was not found in the response `platforms` object");
        if (!it->is_object()) throw FeedFormatError("the platform entry `" + it.key() + "` must be an object");
        read_download(*it, r.url, r.signature);
    } else {
        read_download(feed.raw, r.url, r.signature);
    }
    // Checked here for both forms, as parse_feed does not look at the scheme.
    if (!is_https_url(r.url)) throw UpdateError("the update's download address must use https: " + r.url);
    return r;
}

}  // namespace korvane::updater
