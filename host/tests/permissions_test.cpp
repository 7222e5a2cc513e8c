// The permission set against the web UI's own source: every command the web UI calls is allowed,
// every allowed command is one the web UI calls or one of the few allowed on purpose, and the
// commands that reach files or other programs are refused even where a handler serves them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "fake_host.hpp"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using bridge::json;

constexpr const char* kApp = "app://localhost";

// Command names in the web UI's code (tests excluded): full names in string literals, and the
// window commands that bridge.ts builds from `windowCommand('name')`.
std::set<std::string> commands_called_by_web_ui() {
    const std::regex full(R"(['"`](plugin:[a-z-]+\|[a-z_]+)['"`])");
    const std::regex window(R"(windowCommand(?:<[^>]*>)?\(\s*'([a-z_]+)')");
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(KORVANE_UI_SOURCE_DIR)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name.find(".test.") != std::string::npos) continue;
        if (!name.ends_with(".ts") && !name.ends_with(".svelte")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), full), end; it != end; ++it) out.insert((*it)[1]);
        for (std::sregex_iterator it(source.begin(), source.end(), window), end; it != end; ++it)
            out.insert("plugin:window|" + (*it)[1].str());
    }
    return out;
}

TEST(PermissionSet, AllowsWhatTheWebUiCallsAndLittleElse) {
    const auto& set = config::kPermissions;
    const auto called = commands_called_by_web_ui();
    ASSERT_GE(called.size(), 10u) << "the web UI's source was not found at " << KORVANE_UI_SOURCE_DIR;

    // The list of the web UI's calls is exact: a call the list lacks would be refused, an entry the
    // web UI no longer calls would stay allowed for nobody.
    const std::set<std::string> listed(set.called_by_web_ui.begin(), set.called_by_web_ui.end());
    EXPECT_EQ(listed, called);
    for (const auto& name : called) EXPECT_TRUE(set.allows(name, "main", kApp)) << name;

    // Everything else that is allowed is allowed on purpose: it reads no file, starts no program
    // and opens no window. Window commands act on the program's own windows only.
    const std::set<std::string_view> also_allowed = {
        "plugin:app|bundle_type",
        "plugin:app|identifier",
        "plugin:app|name",
        "plugin:app|register_listener",
        "plugin:app|remove_listener",
        "plugin:app|supports_multiple_windows",
        "plugin:app|runtime_version",
        "plugin:deep-link|get_current",
        "plugin:event|emit_to",
        "plugin:image|new",
        "plugin:image|rgba",
        "plugin:image|size",
        "plugin:process|exit",
        "plugin:updater|download",
        "plugin:updater|install",
        "plugin:webview|get_all_webviews",
        "plugin:webview|webview_position",
        "plugin:webview|webview_size",
    };
    std::set<std::string_view> unique;
    for (std::string_view name : set.commands) {
        EXPECT_TRUE(unique.insert(name).second) << name << " is listed twice";
        const bool own_window = name.starts_with("plugin:window|");
        EXPECT_TRUE(called.count(std::string(name)) || also_allowed.count(name) || own_window) << name;
    }
    EXPECT_FALSE(set.lists("play_notification_sound"));
}

TEST(PermissionSet, AllowsOnlyMainOnTheAppOrigin) {
    const auto& set = config::kPermissions;
    EXPECT_TRUE(set.allows("plugin:window|minimize", "main", kApp));
    EXPECT_FALSE(set.allows("plugin:window|minimize", "discord-auth", kApp));
    EXPECT_FALSE(set.allows("plugin:window|minimize", "main", "http://127.0.0.1:8080"));
    EXPECT_FALSE(set.allows("plugin:window|show", "main", kApp));
}

// A page that was made to call them (a script injected through a hole elsewhere) reaches neither
// the file system nor the file manager: the dispatcher refuses before any handler runs.
TEST(PermissionSet, FileAndHandlerCommandsAreRefusedAlthoughServed) {
    testing::FakeHost host("0123456789abcdef0123456789abcdef", "discord-auth");
    const std::pair<const char*, json> attempts[] = {
        {"plugin:image|from_path", {{"path", "/etc/passwd"}}},
        {"plugin:opener|reveal_item_in_dir", {{"path", "/home"}}},
        {"plugin:path|resolve", {{"paths", json::array({"x"})}}},
        {"plugin:path|resolve_directory", {{"directory", 1}}},
        {"plugin:path|join", {{"paths", json::array({"/", "etc"})}}},
        {"plugin:tray|set_temp_dir_path", {{"path", "/tmp"}}},
        {"plugin:webview|create_webview_window", json::object()},
        {"plugin:webview|internal_toggle_devtools", json::object()},
        {"plugin:menu|new", json::object()},
    };
    for (const auto& [name, args] : attempts) {
        EXPECT_TRUE(std::find(config::kPermissions.denied.begin(), config::kPermissions.denied.end(), name) !=
                    config::kPermissions.denied.end())
            << name;
        std::string text;
        json message = {{"cmd", name}, {"args", args}, {"key", host.dispatcher.invoke_key()}};
        host.dispatcher.dispatch(bridge::Caller{host.main, "main", kApp}, message.dump(),
                                 [&](bool ok, std::string t) { text = (ok ? "ok " : "") + t; });
        EXPECT_EQ(text, std::string("Command ") + name + " not allowed by ACL");
    }
    EXPECT_TRUE(host.backend.loaded_paths.empty());
    EXPECT_TRUE(host.backend.revealed.empty());
}

}  // namespace
}  // namespace korvane
