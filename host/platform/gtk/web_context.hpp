#pragma once
// The one web context every view of the program shares: the per-user data store (cookies, local
// storage), the app protocol served from memory, and the engine's process settings. Made before
// the first view, since the engine fixes some of them when its first process starts.

#include <webkit2/webkit2.h>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class WebContext {
public:
    explicit WebContext(const WebViewOptions& web);
    ~WebContext();
    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    WebKitWebContext* get() const { return context_; }

private:
    WebKitWebContext* context_ = nullptr;
    SchemeHandler serve_;
};

}  // namespace korvane::platform::gtk
