/*
 * Fills the placeholders of an update URL and answers questions about a URL's scheme and host. The
 * URL is treated as plain text throughout, and only the placeholder search looks at
 * percent-encoding. is_loopback_host expects the form that url_host returns: lower-case, with no
 * port or brackets.
 */
#include "updater/endpoint.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace korvane::updater {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Replaces every occurrence of `name` ("{{target}}") and of its percent-encoded form, whose hex
// digits may be written in either case (the name itself is matched exactly).
void replace_placeholder(std::string& s, std::string_view name, std::string_view value) {
    const std::string plain = "{{" + std::string(name) + "}}";
    // The encoded braces take six characters, hence the offset 6 below. The name must be
    // lower-case, because the text is lower-cased before it is compared with this.
    const std::string encoded = "%7b%7b" + std::string(name) + "%7d%7d";
    // The result is built apart from the input, so a value that contains its own placeholder is
    // not expanded again and cannot loop.
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        if (s.compare(i, plain.size(), plain) == 0) {
            out += value;
            i += plain.size();
        } else if (i + encoded.size() <= s.size() && lower(std::string_view(s).substr(i, encoded.size())) == encoded &&
                   s.compare(i + 6, name.size(), name) == 0) {
            out += value;
            i += encoded.size();
        } else {
            out += s[i++];
        }
    }
    s = std::move(out);
}

}  // namespace

std::string expand_endpoint(std::string_view templ, const EndpointValues& v) {
    std::string url(templ);
    const std::array<std::pair<std::string_view, std::string_view>, 4> values{{
        {"current_version", v.current_version},
        {"target", v.target},
        {"arch", v.arch},
        {"bundle_type", v.bundle_type},
    }};
    for (const auto& [name, value] : values) replace_placeholder(url, name, value);
    return url;
}

bool is_https_url(std::string_view url) { return url.size() > 8 && lower(url.substr(0, 8)) == "https://"; }

std::string url_host(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        return close == std::string_view::npos ? std::string{} : lower(rest.substr(1, close - 1));
    }
    return lower(rest.substr(0, rest.find(':')));
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "::1") return true;
    // 127.x.y.z written as a plain dotted quad.
    if (host.substr(0, 4) != "127.") return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

}  // namespace korvane::updater
