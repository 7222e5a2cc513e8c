// The command bridge's permission set, kept as plain data so that it can be read at a glance.
// Every allowed command is allowed for the window "main" showing a page of the app protocol, and
// for nothing else; anything not allowed is refused, and the denied list names the commands that
// are refused on purpose. The program's own command "play_notification_sound" is always allowed
// and is therefore not listed.

#include "config/permissions.hpp"

#include <algorithm>
#include <array>

#include "config/window.hpp"

namespace korvane::config {

namespace {

// The commands the web UI's own code calls (a test reads the web UI's source and keeps this list
// exact), and the bridge script's link clicks.
constexpr std::array<std::string_view, 23> kCalledByWebUi{
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:notification|show",
    "plugin:notification|withdraw",
    "plugin:opener|open_url",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:updater|check",
    "plugin:updater|download_and_install",
    "plugin:window|center",
    "plugin:window|close",
    "plugin:window|get_all_windows",
    "plugin:window|inner_size",
    "plugin:window|minimize",
    "plugin:window|request_user_attention",
    "plugin:window|scale_factor",
    "plugin:window|set_overlay_icon",
    "plugin:window|set_size",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

// Commands the web UI does not call today but that a page of this program may: they tell about
// the program, its window and its screens, build images from bytes the page already has, move or
// size its own window, and hand events around. None reads a file, starts another program or
// opens a window.
constexpr std::array<std::string_view, 44> kAlsoAllowed{
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|runtime_version",
    // The link the program was started with (its own command line).
    "plugin:deep-link|get_current",
    "plugin:event|emit_to",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:process|exit",
    // The update client's other two entry points (not served: download and install are one step).
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|inner_position",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scene_identifier",
    "plugin:window|set_position",
    "plugin:window|theme",
    "plugin:window|title",
};

// Denied although a page could name them: they read the file system, start the file manager or
// the inspector, open windows, or belong to menus and tray icons this program does not have. The
// web UI never calls them; a page that was made to call them gets "not allowed by ACL".
constexpr std::array<std::string_view, 46> kDeniedCommands{
    "plugin:image|from_path",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:webview|create_webview_window",
    "plugin:webview|internal_toggle_devtools",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
};

template <size_t A, size_t B>
constexpr std::array<std::string_view, A + B> joined(const std::array<std::string_view, A>& a,
                                                     const std::array<std::string_view, B>& b) {
    std::array<std::string_view, A + B> out{};
    for (size_t i = 0; i < A; ++i) out[i] = a[i];
    for (size_t i = 0; i < B; ++i) out[A + i] = b[i];
    return out;
}

constexpr auto kAllowed = joined(kCalledByWebUi, kAlsoAllowed);

constexpr std::array<std::string_view, 4> kOpenerPatterns{"mailto:*", "tel:*", "http://*", "https://*"};

// Glob match where "*" stands for any run of characters; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text) {
    // star is the place of the latest "*" in the pattern, and mark is where the text after its run
    // begins. Remembering only the latest star is enough, since lengthening an earlier run could
    // not help.
    size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a "*" in the pattern is a wildcard even when
        // the text has one at that place. The run starts out empty: only the pattern moves on.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lengthens the star's run by one character and tries the rest again. For "a*bc"
            // against "abbc", the first "b" matches but "c" meets the second "b"; the run then
            // takes in the first "b", and "bc" matches to the end.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up, so the pattern must be too, apart from trailing stars. "tel:*" accepts
    // "tel:", while "mailto:*" refuses "mail".
    return p == pattern.size();
}

}  // namespace

const PermissionSet kPermissions{
    .window_label = kMainWindow.label,
    .origin = kAppOrigin,
    .commands = kAllowed,
    .called_by_web_ui = kCalledByWebUi,
    .denied = kDeniedCommands,
};

const std::span<const std::string_view> kOpenerScope = kOpenerPatterns;

// Compares whole names, with no wildcards. It ignores the window and the origin, so a true result
// alone does not permit a call; allows() adds those checks.
bool PermissionSet::lists(std::string_view name) const {
    return std::find(commands.begin(), commands.end(), name) != commands.end();
}

bool PermissionSet::allows(std::string_view name, std::string_view label, std::string_view page_origin) const {
    if (std::find(denied.begin(), denied.end(), name) != denied.end()) return false;
    return label == window_label && page_origin == origin && lists(name);
}

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A query field's name, percent-decoded and in lower case, for comparison only.
std::string field_name(std::string_view field) {
    const std::string_view raw = field.substr(0, field.find('='));
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 && hex_digit(raw[i + 2]) >= 0) {
            c = static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2]));
            i += 2;
        }
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

bool starts_with_mailto(std::string_view url) {
    constexpr std::string_view kMailto = "mailto:";
    if (url.size() < kMailto.size()) return false;
    for (size_t i = 0; i < kMailto.size(); ++i) {
        const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
        if (c != kMailto[i]) return false;
    }
    return true;
}

}  // namespace

std::string opener_address(std::string_view url) {
    if (!starts_with_mailto(url)) return std::string(url);
    const size_t question = url.find('?');
    if (question == std::string_view::npos) return std::string(url);
    std::string out(url.substr(0, question));
    std::string_view query = url.substr(question + 1);
    char separator = '?';
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view field = query.substr(0, amp);
        const std::string name = field_name(field);
        if (name == "subject" || name == "body" || name == "cc" || name == "bcc") {
            out.push_back(separator);
            out.append(field);
            separator = '&';
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

// One matching pattern is enough. The URL is compared as given, without parsing or normalizing,
// and an empty one is refused because each pattern begins with literal text.
bool opener_allows(std::string_view url) {
    return std::any_of(kOpenerScope.begin(), kOpenerScope.end(),
                       [url](std::string_view pattern) { return glob_match(pattern, url); });
}

}  // namespace korvane::config
