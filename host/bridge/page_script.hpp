#pragma once
// The script the host injects into the bridge's own script world of every app-origin page (top
// frame only). It holds the invoke key, which the page's own scripts therefore never see, and
// talks to the page through DOM events that carry JSON text:
//   page → bridge  "korvane:hello"   (no detail)          → "korvane:ready" {"label": "main"}
//   page → bridge  "korvane:call"    {"id", "cmd", "args"} → "korvane:reply" {"id", "ok", "result"|"error"}
//   host → page    "korvane:channel" {"channel", "message"}
// With link interception on, it also sends clicks on external links to "plugin:opener|open_url".

#include <string>
#include <string_view>

namespace korvane::bridge {

inline constexpr std::string_view kScriptWorld = "korvane-bridge";
inline constexpr std::string_view kMessageHandler = "korvaneBridge";

std::string page_script(std::string_view invoke_key, std::string_view window_label, bool intercept_links);

// A fresh invoke key: 32 random bytes from the kernel, as 64 hex digits.
std::string new_invoke_key();

}  // namespace korvane::bridge
