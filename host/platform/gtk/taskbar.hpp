#pragma once
// How the window shows in the taskbar and the launcher: the program icon, the badge over it, the
// request for attention, and the launcher entry's "urgent" mark on desktops that read it.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

class WebWindow;

class Taskbar {
public:
    explicit Taskbar(WebWindow& owner);
    ~Taskbar();
    // The window exists: give it the program icon; focusing it ends a request for attention.
    void attach_window(GtkWindow* window);
    void set_badge(std::shared_ptr<const Image> badge);
    void request_attention(std::optional<Attention> kind);

private:
    void publish_launcher_badge(bool shown);

    WebWindow& owner_;
    GdkPixbuf* base_icon_ = nullptr;
    bool base_captured_ = false;
};

}  // namespace korvane::platform::gtk
