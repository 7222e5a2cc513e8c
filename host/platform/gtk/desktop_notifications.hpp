#pragma once
// Desktop notifications through GApplication (GNotification). GLib hands them to the desktop
// portal inside a sandbox, to GNOME's own service when it runs, and otherwise to the freedesktop
// notification service; this class watches the same services on the session bus, so that it can
// refuse clearly when there is none and knows whether the service reads markup in the body.

#include <gio/gio.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace korvane::platform::gtk {

// The text with every character that notification markup gives a meaning (&, <, >, and the
// quotes inside attributes) written as its entity, so that a markup-reading service shows it as
// typed and finds no tag, link or image in it.
std::string escape_notification_markup(std::string_view text);

class DesktopNotifications {
public:
    // `app` must be registered: its session bus connection (none without a bus) is the one used.
    explicit DesktopNotifications(GApplication* app);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void show(const DesktopNotification& notification);  // throws PlatformError
    void withdraw(const std::string& id);
    void on_activated(std::function<void(const std::string& id)> activated) { activated_ = std::move(activated); }
    // The program ends: what it showed would lead nowhere any more.
    void withdraw_all();

private:
    static void on_click(GSimpleAction*, GVariant* parameter, gpointer self);
    static void on_capabilities(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_activatable(GObject* bus, GAsyncResult* result, gpointer self);
    void watch(const char* name, bool DesktopNotifications::*owned);
    bool body_reads_markup() const;

    GApplication* app_;
    GDBusConnection* bus_ = nullptr;
    GCancellable* cancel_ = nullptr;
    GSimpleAction* click_ = nullptr;
    std::function<void(const std::string&)> activated_;
    std::set<std::string> shown_;
    bool sandboxed_ = false;
    bool fdo_owned_ = false;
    bool gnome_owned_ = false;
    bool fdo_activatable_ = false;
    bool answered_ = false;    // the bus has said whether the freedesktop service can be started
    bool body_markup_ = true;  // until the running service says otherwise
    struct Watch {
        DesktopNotifications* self;
        bool DesktopNotifications::*owned;
        guint id;
    };
    std::vector<Watch*> watches_;
};

}  // namespace korvane::platform::gtk
