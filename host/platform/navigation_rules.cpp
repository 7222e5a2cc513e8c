#include "platform/navigation_rules.hpp"

#include <algorithm>
#include <cctype>

namespace korvane::platform {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The scheme of an absolute URI (RFC 3986: a letter, then letters, digits, "+", "-", "."), lower
// case; empty when `uri` has none.
std::string scheme_of(std::string_view uri) {
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(uri[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return lower(uri.substr(0, colon));
}

bool is_one_of(const std::string& value, std::initializer_list<const char*> options) {
    return std::any_of(options.begin(), options.end(), [&](const char* o) { return value == o; });
}

}  // namespace

NavigationRules::NavigationRules(std::string app_origin, std::vector<std::string> frame_origins)
    : app_origin_(origin_of(app_origin)) {
    for (const auto& o : frame_origins)
        if (auto normal = origin_of(o); normal != "null") frame_origins_.push_back(std::move(normal));
}

std::string NavigationRules::origin_of(std::string_view uri) {
    std::string scheme = scheme_of(uri);
    if (scheme.empty()) return "null";
    uri.remove_prefix(scheme.size() + 1);
    if (scheme == "blob") return origin_of(uri);
    if (!uri.starts_with("//")) return "null";
    uri.remove_prefix(2);
    std::string_view authority = uri.substr(0, uri.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    // The port follows the last colon, unless that colon is inside an IPv6 literal.
    std::string_view host = authority, port;
    const size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return "null";
    if ((scheme == "https" && port == "443") || (scheme == "http" && port == "80")) port = {};
    std::string origin = scheme + "://" + lower(host);
    if (!port.empty()) origin += ":" + std::string(port);
    return origin;
}

NavigationDecision NavigationRules::decide(std::string_view uri, bool is_main_frame, bool user_gesture) const {
    const std::string origin = origin_of(uri);
    if (origin == app_origin_) return NavigationDecision::Allow;
    if (!is_main_frame) {
        // The empty documents that frames start with, and the services the web UI may embed.
        if (uri == "about:blank" || uri == "about:srcdoc") return NavigationDecision::Allow;
        if (std::find(frame_origins_.begin(), frame_origins_.end(), origin) != frame_origins_.end())
            return NavigationDecision::Allow;
    }
    // Only the user's own click hands an address to the system: a script or a refresh that moves
    // the page opens nothing.
    if (user_gesture && is_one_of(scheme_of(uri), {"http", "https", "mailto", "tel"})) return NavigationDecision::OpenInBrowser;
    return NavigationDecision::Refuse;
}

}  // namespace korvane::platform
