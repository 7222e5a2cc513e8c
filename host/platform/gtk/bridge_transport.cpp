#include "platform/gtk/bridge_transport.hpp"

#include <cstdio>

#include "platform/gtk/uri.hpp"
#include "platform/gtk/web_window.hpp"

namespace korvane::platform::gtk {

namespace {

constexpr const char* kWorld = "korvane-bridge";

// A JavaScript string literal holding `text` (which is ASCII JSON).
std::string js_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c >= 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

}  // namespace

BridgeTransport::BridgeTransport(WebWindow& owner, WebKitUserContentManager* content, const BridgeOptions& options,
                                 const std::string& app_origin)
    : owner_(owner), options_(options) {
    const std::string source = options_.script(owner_.label());
    const std::string pattern = app_origin + "/*";
    const char* allow[] = {pattern.c_str(), nullptr};
    // Only the top frame of app-origin documents gets the bridge, in its own script world: other
    // frames and other origins have no way to reach the handler.
    WebKitUserScript* script =
        webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvaneBridge", kWorld);
    g_signal_connect(content, "script-message-with-reply-received::korvaneBridge", G_CALLBACK(on_message), this);
}

void BridgeTransport::deliver(uint64_t channel, const std::string& json_message) {
    WebKitWebView* view = owner_.view();
    if (!view) return;
    const std::string script =
        "__korvaneDeliver(" + js_string("{\"channel\":" + std::to_string(channel) + ",\"message\":" + json_message + "}") + ")";
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), kWorld, nullptr, nullptr,
                                        nullptr, nullptr);
}

gboolean BridgeTransport::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer self_ptr) {
    auto* self = static_cast<BridgeTransport*>(self_ptr);
    JSCContext* js = jsc_value_get_context(value);
    webkit_script_message_reply_ref(reply);
    g_object_ref(js);
    // The answer is JSON text in ASCII (no NUL inside), ready for the page as it is.
    auto answer = [reply, js](std::string text) {
        JSCValue* v = jsc_value_new_string(js, text.c_str());
        webkit_script_message_reply_return_value(reply, v);
        g_object_unref(v);
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    };
    if (!self->owner_.view() || !jsc_value_is_string(value)) {
        answer("{\"id\":null,\"ok\":false,\"error\":\"bridge call refused: not a text message\"}");
        return TRUE;
    }
    gchar* text = jsc_value_to_string(value);
    const std::string message = text ? text : "";
    g_free(text);
    self->options_.on_call(self->owner_, self->current_origin(), message, answer);
    return TRUE;
}

// The origin of what the view shows now, whatever the script world believes. Worked out again
// only when the address changes, not on every call.
const std::string& BridgeTransport::current_origin() {
    const char* uri = webkit_web_view_get_uri(owner_.view());
    if (!uri) uri = "";
    if (origin_uri_ != uri) {
        origin_uri_ = uri;
        origin_ = origin_of(uri);
    }
    return origin_;
}

}  // namespace korvane::platform::gtk
