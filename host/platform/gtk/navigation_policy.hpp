#pragma once
// Keeps the window on the app: every navigation, popup and response of the view is decided here
// by the navigation rules, before its request leaves; what the user clicked and the rules hand to
// the system goes to the launcher; nothing becomes a download.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/navigation_rules.hpp"

namespace korvane::platform::gtk {

class WebWindow;
class Launcher;

class NavigationPolicy {
public:
    NavigationPolicy(WebWindow& owner, const Launcher& launcher, NavigationRules rules, std::string app_origin,
                     std::string start_url);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self);
    bool decide_navigation(WebKitPolicyDecision* decision, bool new_window);
    bool decide_response(WebKitResponsePolicyDecision* decision);
    void open_outside(const std::string& uri, const char* what) const;

    WebWindow& owner_;
    const Launcher& launcher_;
    NavigationRules rules_;
    std::string app_origin_;
    std::string start_url_;
};

}  // namespace korvane::platform::gtk
