#pragma once
// Who the program is. Compiled in; the web UI reads these through the app commands.

#include <string_view>

// The program's version, a semantic version. The build sets it (KORVANE_VERSION, see
// host/CMakeLists.txt); the app commands and the update client both report it.
#ifndef KORVANE_VERSION
#define KORVANE_VERSION "0.4.0"
#endif

namespace korvane::config {

struct Identity {
    std::string_view product_name;
    std::string_view version;
    std::string_view identifier;
    std::string_view package_name;
    // The application's object path on the session bus (its identifier as a path).
    std::string_view dbus_path;
};

inline constexpr Identity kIdentity{
    .product_name = "Korvane Zuriduradi",
    .version = KORVANE_VERSION,
    // Also the name of the per-user web data directory: it must never change, or users lose their
    // session and preferences.
    .identifier = "de.tessmoor.zuriduradi",
    .package_name = "korvane-fraktionen-app",
    .dbus_path = "/de/tessmoor/zuriduradi",
};

// The program's URL scheme; links of this scheme reach the running copy as deep links.
inline constexpr std::string_view kDeepLinkScheme = "korvane-fraktionen";

}  // namespace korvane::config
