#pragma once
// The permission set of the command bridge: which host commands the web UI may call, from which
// window and from which origin. The data lives in permissions.cpp as one table.

#include <span>
#include <string_view>

namespace korvane::config {

struct PermissionSet {
    std::string_view window_label;           // the only window whose page may call the commands
    std::string_view origin;                 // the only page origin that may call them
    std::span<const std::string_view> commands;  // full names, "plugin:{component}|{command}"

    // True when the page of window `label`, showing a document of `origin`, may call `name`.
    // The program's own commands (bare names) are not listed here: the dispatcher always allows them.
    bool allows(std::string_view name, std::string_view label, std::string_view page_origin) const;
    bool lists(std::string_view name) const;
};

extern const PermissionSet kPermissions;

// URL patterns that "plugin:opener|open_url" accepts ("*" matches any run of characters).
extern const std::span<const std::string_view> kOpenerScope;

// True when `url` matches one of the opener's scope patterns.
bool opener_allows(std::string_view url);

}  // namespace korvane::config
