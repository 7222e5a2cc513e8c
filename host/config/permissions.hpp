#pragma once
// The permission set of the command bridge: which host commands the web UI may call, from which
// window and from which origin. The data lives in permissions.cpp as one table.

#include <span>
#include <string>
#include <string_view>

namespace korvane::config {

struct PermissionSet {
    std::string_view window_label;                       // the only window whose page may call the commands
    std::string_view origin;                             // the only page origin that may call them
    std::span<const std::string_view> commands;          // allowed, full names "plugin:{component}|{command}"
    std::span<const std::string_view> called_by_web_ui;  // the allowed commands the web UI calls
    std::span<const std::string_view> denied;            // refused on purpose, whatever else says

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

// The address as it is handed to the system's handler. A mail address keeps only the fields
// `subject`, `body`, `cc` and `bcc` of its query (names compared without case, percent-decoded):
// `attach=` and every other field, which mail programs may act on, are dropped. Any other
// address is returned unchanged.
std::string opener_address(std::string_view url);

}  // namespace korvane::config
