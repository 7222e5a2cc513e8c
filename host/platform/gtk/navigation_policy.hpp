#pragma once
// Keeps the window on the app: every navigation, popup and failed load of the view is decided
// here, and what is meant for the system's handlers goes to the launcher.

#include <webkit2/webkit2.h>

#include <string>

namespace korvane::platform::gtk {

class WebWindow;
class Launcher;

class NavigationPolicy {
public:
    NavigationPolicy(WebWindow& owner, const Launcher& launcher, std::string app_origin, std::string start_url);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    void send_outside(const char* uri, const char* what) const;

    WebWindow& owner_;
    const Launcher& launcher_;
    std::string app_origin_;
    std::string start_url_;
};

}  // namespace korvane::platform::gtk
