#pragma once
// When the web content process dies, the app page is loaded again, once: a process that dies
// again within seconds is not restarted in a loop; a native message offers the way out.

#include <gtk/gtk.h>

#include <string>

namespace korvane::platform::gtk {

class WebWindow;

class CrashGuard {
public:
    CrashGuard(WebWindow& owner, std::string start_url);
    ~CrashGuard();

private:
    void on_terminated(bool out_of_memory);
    void show_message();

    WebWindow& owner_;
    std::string start_url_;
    gint64 last_crash_ = 0;  // monotonic time of the content process's last death
    GtkWidget* dialog_ = nullptr;
};

}  // namespace korvane::platform::gtk
