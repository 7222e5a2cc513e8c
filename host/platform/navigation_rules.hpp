#pragma once
// Where a frame of the window may go. A pure rule, decided when a navigation is asked for, before
// any request leaves: the main frame shows only the app; a sub-frame may also show the community
// server and the configured image and data services; a web, mail or phone address that the user
// clicked opens with the system's handler instead; everything else is refused.

#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

enum class NavigationDecision {
    Allow,          // the frame loads it
    Refuse,         // nothing loads it and nothing is opened
    OpenInBrowser,  // the system's handler opens it; the frame stays where it is
};

class NavigationRules {
public:
    // Origins as "scheme://host[:port]".
    NavigationRules(std::string app_origin, std::vector<std::string> frame_origins);

    NavigationDecision decide(std::string_view uri, bool is_main_frame, bool user_gesture) const;

    // "scheme://host[:port]" of an absolute URI, lower case, without the scheme's default port;
    // "null" when it has no host. A blob address has the origin of the document that made it.
    static std::string origin_of(std::string_view uri);

private:
    std::string app_origin_;
    std::vector<std::string> frame_origins_;
};

}  // namespace korvane::platform
