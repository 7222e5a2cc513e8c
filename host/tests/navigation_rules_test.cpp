#include "platform/navigation_rules.hpp"

#include <gtest/gtest.h>

#include <string>

using korvane::platform::NavigationDecision;
using korvane::platform::NavigationRules;

namespace {

const NavigationRules kRules("app://localhost",
                             {"https://localhost:7443", "https://cdn.discord.example", "https://ddragon.example:443"});

const char* name(NavigationDecision d) {
    switch (d) {
        case NavigationDecision::Allow: return "allow";
        case NavigationDecision::Refuse: return "refuse";
        case NavigationDecision::OpenInBrowser: return "browser";
    }
    return "?";
}

}  // namespace

TEST(NavigationRules, DecidesEveryFrameLoadBeforeItLeaves) {
    constexpr bool kMain = true, kSub = false, kClick = true, kScript = false;
    struct Case {
        const char* uri;
        bool main_frame;
        bool gesture;
        NavigationDecision expected;
    } cases[] = {
        // The app itself, in any frame, however the navigation started.
        {"app://localhost/", kMain, kScript, NavigationDecision::Allow},
        {"app://LOCALHOST/conquest/demacia?x=1#y", kMain, kScript, NavigationDecision::Allow},
        {"blob:app://localhost/6f1c-4d2e", kMain, kScript, NavigationDecision::Allow},
        {"app://localhost/login", kSub, kScript, NavigationDecision::Allow},
        // Another host of the app's scheme is not the app.
        {"app://elsewhere/", kMain, kClick, NavigationDecision::Refuse},
        // The main frame never shows the server or the services; a click opens the browser.
        {"https://localhost:7443/api/health", kMain, kScript, NavigationDecision::Refuse},
        {"https://localhost:7443/auth/login", kMain, kClick, NavigationDecision::OpenInBrowser},
        {"https://forum.example/thread", kMain, kClick, NavigationDecision::OpenInBrowser},
        {"http://forum.example/thread", kMain, kClick, NavigationDecision::OpenInBrowser},
        // A script, a meta refresh or a redirect never reaches the system's browser.
        {"https://forum.example/thread", kMain, kScript, NavigationDecision::Refuse},
        {"mailto:rat@korvane.example", kMain, kScript, NavigationDecision::Refuse},
        {"mailto:rat@korvane.example", kMain, kClick, NavigationDecision::OpenInBrowser},
        {"tel:+49301234", kMain, kClick, NavigationDecision::OpenInBrowser},
        // Sub-frames: the server and the configured services, default ports written or not.
        {"https://localhost:7443/embed", kSub, kScript, NavigationDecision::Allow},
        {"https://cdn.discord.example:443/avatars/1.png", kSub, kScript, NavigationDecision::Allow},
        {"https://ddragon.example/cdn/14.1.1/img/champion/Ahri.png", kSub, kScript, NavigationDecision::Allow},
        {"about:blank", kSub, kScript, NavigationDecision::Allow},
        {"about:srcdoc", kSub, kScript, NavigationDecision::Allow},
        {"about:blank", kMain, kScript, NavigationDecision::Refuse},
        // Same host, other scheme or port: another origin.
        {"http://localhost:7443/embed", kSub, kScript, NavigationDecision::Refuse},
        {"https://localhost:7444/embed", kSub, kScript, NavigationDecision::Refuse},
        {"https://localhost/embed", kSub, kScript, NavigationDecision::Refuse},
        // A user name in front of an allowed host does not make another host allowed, nor the reverse.
        {"https://cdn.discord.example@evil.example/", kSub, kScript, NavigationDecision::Refuse},
        {"https://evil.example@cdn.discord.example/x", kSub, kScript, NavigationDecision::Allow},
        {"https://cdn.discord.example.evil.example/", kSub, kScript, NavigationDecision::Refuse},
        {"https://evil.example/", kSub, kScript, NavigationDecision::Refuse},
        {"https://evil.example/", kSub, kClick, NavigationDecision::OpenInBrowser},
        // Local files, data, script and unknown schemes load nowhere and open nothing, even clicked.
        {"file:///etc/hostname", kMain, kClick, NavigationDecision::Refuse},
        {"file:///etc/hostname", kSub, kScript, NavigationDecision::Refuse},
        {"data:text/html,<p>hi</p>", kSub, kClick, NavigationDecision::Refuse},
        {"javascript:alert(1)", kMain, kClick, NavigationDecision::Refuse},
        {"korvane-fraktionen://auth?app_token=x", kMain, kClick, NavigationDecision::Refuse},
        {"ftp://files.example/x", kMain, kClick, NavigationDecision::Refuse},
        {"", kMain, kClick, NavigationDecision::Refuse},
        {"not a uri", kSub, kClick, NavigationDecision::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(name(kRules.decide(c.uri, c.main_frame, c.gesture)), name(c.expected))
            << c.uri << (c.main_frame ? " (main frame" : " (sub-frame") << (c.gesture ? ", clicked)" : ", scripted)");
}

TEST(NavigationRules, OriginsAreNormalised) {
    struct Case {
        const char* uri;
        const char* origin;
    } cases[] = {
        {"HTTPS://Cdn.Example:443/a", "https://cdn.example"},
        {"http://cdn.example:80/", "http://cdn.example"},
        {"http://cdn.example:8080", "http://cdn.example:8080"},
        {"https://user:pw@cdn.example/", "https://cdn.example"},
        {"https://[::1]:7443/x", "https://[::1]:7443"},
        {"https://[::1]/x", "https://[::1]"},
        {"blob:https://cdn.example/uuid", "https://cdn.example"},
        {"https://cdn.example:44x3/", "null"},
        {"mailto:someone@example.org", "null"},
        {"about:blank", "null"},
        {"https:///nohost", "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(NavigationRules::origin_of(c.uri), c.origin) << c.uri;
}
