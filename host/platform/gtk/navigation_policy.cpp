#include "platform/gtk/navigation_policy.hpp"

#include "platform/gtk/launcher.hpp"
#include "platform/gtk/uri.hpp"
#include "platform/gtk/web_window.hpp"
#include "support/log.hpp"

namespace korvane::platform::gtk {

namespace {

// Whether any frame may be asked to load `uri`: web pages (a frame may show one; what the main
// frame gets is checked again when the answer arrives) and the empty documents frames start with.
// Local files, data and every other scheme are loaded by no frame.
bool frame_may_load(const char* uri) {
    const char* scheme = g_uri_peek_scheme(uri);
    const bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
    const bool empty = uri && (g_str_equal(uri, "about:blank") || g_str_equal(uri, "about:srcdoc"));
    return web || empty;
}

// Mail and phone addresses: nothing in the window loads them, but a click on one is meant for the
// system's handler (they are in the link opener's scope).
bool handed_to_system(const char* uri) {
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
    return scheme && (g_str_equal(scheme, "mailto") || g_str_equal(scheme, "tel"));
}

}  // namespace

// The main frame never leaves the app. Navigations are checked when they are asked for (every
// frame: nothing but web pages and empty documents), when the answer arrives (the main frame:
// only the app's own documents) and when a document is committed (a last line that goes back to
// the app). Popups never open a web view.
NavigationPolicy::NavigationPolicy(WebWindow& owner, const Launcher& launcher, std::string app_origin,
                                   std::string start_url)
    : owner_(owner), launcher_(launcher), app_origin_(std::move(app_origin)), start_url_(std::move(start_url)) {
    WebKitWebView* view = owner_.view();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer p) {
                         auto* self = static_cast<NavigationPolicy*>(p);
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         self->send_outside(request ? webkit_uri_request_get_uri(request) : nullptr, "popup");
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

// Where the main frame was about to go instead of the app: addresses of the link opener's scope
// (web, mail, phone) open with the system's handler, everything else is dropped.
void NavigationPolicy::send_outside(const char* uri, const char* what) const {
    const std::string address = uri ? uri : "";
    const char* scheme = g_uri_peek_scheme(address.c_str());
    const bool web = scheme && (g_str_equal(scheme, "http") || g_str_equal(scheme, "https"));
    if (!web && !handed_to_system(address.c_str())) {
        log::debug(std::string(what) + " to " + address + " dropped: the window only shows the app");
        return;
    }
    log::debug(std::string(what) + " to " + address + " handed to the system's handler");
    launcher_.open_uri(address, [address](std::string error) {
        if (!error.empty()) log::error("opening " + address + " failed: " + error);
    });
}

gboolean NavigationPolicy::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                            gpointer p) {
    auto* self = static_cast<NavigationPolicy*>(p);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (is_app_document(uri, self->app_origin_)) return FALSE;
        webkit_policy_decision_ignore(decision);
        self->send_outside(uri, "navigation");
        return TRUE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        self->send_outside(uri, "popup");
        return TRUE;
    }
    if (is_app_document(uri, self->app_origin_) || frame_may_load(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // A clicked mail or phone link; a script that merely moves there opens nothing.
    if (handed_to_system(uri) && action && webkit_navigation_action_is_user_gesture(action)) {
        self->send_outside(uri, "link");
        return TRUE;
    }
    log::debug(std::string("navigation to ") + (uri ? uri : "(nothing)") + " dropped: the window only shows the app");
    return TRUE;
}

}  // namespace korvane::platform::gtk
