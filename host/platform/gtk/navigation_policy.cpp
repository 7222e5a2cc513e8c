#include "platform/gtk/navigation_policy.hpp"

#include "config/permissions.hpp"
#include "platform/gtk/launcher.hpp"
#include "platform/gtk/uri.hpp"
#include "platform/gtk/web_window.hpp"
#include "support/log.hpp"

namespace korvane::platform::gtk {

namespace {

const char* uri_of(WebKitURIRequest* request) {
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

}  // namespace

// Navigations are decided when they are asked for, before a request leaves; the main frame's
// answer is checked again when it arrives, and a committed document that is not the app's sends
// the window back to the app (a last line that should never be reached). Popups never open a web
// view.
NavigationPolicy::NavigationPolicy(WebWindow& owner, const Launcher& launcher, NavigationRules rules, std::string app_origin,
                                   std::string start_url)
    : owner_(owner),
      launcher_(launcher),
      rules_(std::move(rules)),
      app_origin_(std::move(app_origin)),
      start_url_(std::move(start_url)) {
    WebKitWebView* view = owner_.view();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
                         auto* self = static_cast<NavigationPolicy*>(p);
                         const std::string uri = uri_of(webkit_navigation_action_get_request(action));
                         if (self->rules_.decide(uri, true, webkit_navigation_action_is_user_gesture(action)) ==
                             NavigationDecision::OpenInBrowser)
                             self->open_outside(uri, "popup");
                         else log::debug("popup to " + uri + " refused");
                         return static_cast<GtkWidget*>(nullptr);
                     }),
                     this);
    g_signal_connect(view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer p) {
                         // No error page under another origin's address.
                         auto* self = static_cast<NavigationPolicy*>(p);
                         return static_cast<gboolean>(!is_app_document(uri, self->app_origin_));
                     }),
                     this);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer p) {
                         auto* self = static_cast<NavigationPolicy*>(p);
                         if (event != WEBKIT_LOAD_COMMITTED) return;
                         const char* uri = webkit_web_view_get_uri(v);
                         if (is_app_document(uri, self->app_origin_)) return;
                         log::error(std::string("the window showed ") + (uri ? uri : "(nothing)") + "; going back to the app");
                         webkit_web_view_load_uri(v, self->start_url_.c_str());
                     }),
                     this);
}

void NavigationPolicy::open_outside(const std::string& uri, const char* what) const {
    log::debug(std::string(what) + " to " + uri + " handed to the system's handler");
    // A mail address keeps only the fields a mail program fills in (no attachments).
    launcher_.open_uri(config::opener_address(uri), [uri](std::string error) {
        if (!error.empty()) log::error("opening " + uri + " failed: " + error);
    });
}

gboolean NavigationPolicy::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                            gpointer p) {
    auto* self = static_cast<NavigationPolicy*>(p);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: return self->decide_navigation(decision, false);
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: return self->decide_navigation(decision, true);
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: return self->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

bool NavigationPolicy::decide_navigation(WebKitPolicyDecision* decision, bool new_window) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = uri_of(action ? webkit_navigation_action_get_request(action) : nullptr);
    const bool gesture = action && webkit_navigation_action_is_user_gesture(action);
    const NavigationDecision as_main = rules_.decide(uri, true, gesture);
    // The engine does not say here which frame navigates. What a sub-frame may show (the server
    // and the configured services, which the page reaches with fetch anyway, and empty
    // documents) goes ahead, and the main frame's answer is held to the app when it arrives;
    // everything else is decided now, before its request leaves.
    if (!new_window &&
        (as_main == NavigationDecision::Allow || rules_.decide(uri, false, gesture) == NavigationDecision::Allow)) {
        webkit_policy_decision_use(decision);
        return true;
    }
    webkit_policy_decision_ignore(decision);
    if (as_main == NavigationDecision::OpenInBrowser) open_outside(uri, new_window ? "popup" : "link");
    else log::debug((new_window ? "popup to " : "navigation to ") + uri + " refused: the window only shows the app");
    return true;
}

bool NavigationPolicy::decide_response(WebKitResponsePolicyDecision* response) {
    const std::string uri = uri_of(webkit_response_policy_decision_get_request(response));
    // What the view cannot show would become a download; the web view never writes a file.
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
        log::debug("download of " + uri + " refused");
        return true;
    }
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        rules_.decide(uri, true, false) != NavigationDecision::Allow) {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
        log::debug("answer from " + uri + " refused: the window only shows the app");
        return true;
    }
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(response));
    return true;
}

}  // namespace korvane::platform::gtk
