#pragma once
// The application context: everything the program knows about itself, built once per process
// before any window exists.

#include <string>

#include "assets/asset_table.hpp"
#include "config/identity.hpp"
#include "config/permissions.hpp"
#include "config/window.hpp"

namespace korvane::app {

struct AppContext {
    config::Identity identity;
    config::WindowConfig main_window;
    const config::PermissionSet* permissions = nullptr;  // the command bridge's allow-list
    const assets::AssetTable* assets = nullptr;
    std::string web_data_dir;  // cookies + local storage, mode 0700
    std::string web_cache_dir;
};

// Builds the context on a short-lived thread with an 8 MiB stack and waits for it.
// Throws std::runtime_error with the reason when it cannot be built.
AppContext build_context();

// "$XDG_DATA_HOME/<identifier>" (or "~/.local/share/<identifier>"), created with mode 0700.
std::string web_data_directory(std::string_view identifier);
std::string web_cache_directory(std::string_view identifier);

}  // namespace korvane::app
