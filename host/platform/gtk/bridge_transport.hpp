#pragma once
// The command bridge's transport in one window: the bridge script in an isolated script world of
// the top frame of app-origin documents, its messages to the host, and messages back to the page.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class WebWindow;

class BridgeTransport {
public:
    // Installs the script and the message handler into `content`, the view's content manager.
    BridgeTransport(WebWindow& owner, WebKitUserContentManager* content, const BridgeOptions& options,
                    const std::string& app_origin);
    // Sends a message to a channel of the page (JSON text).
    void deliver(uint64_t channel, const std::string& json_message);

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    const std::string& current_origin();

    WebWindow& owner_;
    BridgeOptions options_;
    std::string origin_uri_;
    std::string origin_ = "null";
};

}  // namespace korvane::platform::gtk
