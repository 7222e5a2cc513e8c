/*
 * Reduces addresses to lower-case origins, decides by comparing them whether a document is the
 * app's, and checks whether a text parses as a URI. Input that cannot be parsed gives "null" or
 * false, not an error.
 */
#include "platform/gtk/uri.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

std::string origin_of(const char* uri) {
    if (!uri) return "null";
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed) return "null";
    std::string origin = "null";
    const char* scheme = g_uri_get_scheme(parsed);
    const char* host = g_uri_get_host(parsed);
    if (scheme && host && *host) {
        origin = std::string(scheme) + "://" + host;
        if (g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
        std::transform(origin.begin(), origin.end(), origin.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    g_uri_unref(parsed);
    return origin;
}

bool is_app_document(const char* uri, const std::string& app_origin) {
    if (!uri) return false;
    std::string_view u(uri);
    if (u.starts_with("blob:")) u.remove_prefix(5);
    return origin_of(std::string(u).c_str()) == app_origin;
}

}  // namespace korvane::platform::gtk

namespace korvane::platform {

bool is_valid_uri(std::string_view text) {
    // A string_view need not end in a null byte, which GLib relies on, hence the copy.
    const std::string copy(text);
    return g_uri_is_valid(copy.c_str(), G_URI_FLAGS_NONE, nullptr);
}

}  // namespace korvane::platform
