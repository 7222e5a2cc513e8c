/*
 * Sends notifications through GApplication and tracks which desktop services could show them. The
 * constructor starts two name watches and one asynchronous query, whose callbacks fill the flags
 * from the main loop; until then the initial values hold. show reads the flags to refuse when
 * there is no service and to choose between escaped and plain body text. shown_ holds the ids
 * taken to be still on display: show adds to it, a click or a withdrawal removes from it.
 */
#include "platform/gtk/desktop_notifications.hpp"

#include <cstring>

namespace korvane::platform::gtk {

namespace {

// The action is registered under this bare name, while a notification refers to it with the prefix
// "app.", the application's action group.
constexpr const char* kClickAction = "notification-clicked";
constexpr const char* kFdoName = "org.freedesktop.Notifications";
constexpr const char* kGnomeName = "org.gtk.Notifications";

// Where GLib itself sends notifications through the desktop portal.
bool uses_portal() {
    const char* portal = g_getenv("GTK_USE_PORTAL");
    return (portal && std::strcmp(portal, "1") == 0) || g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS) ||
           g_getenv("SNAP") != nullptr;
}

}  // namespace

// Input is read once and written to a separate buffer, so the ampersand of a new entity is not
// escaped again: R&D becomes R&amp;D. The bytes of multi-byte UTF-8 characters match none of the
// cases and pass unchanged.
std::string escape_notification_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

DesktopNotifications::DesktopNotifications(GApplication* app) : app_(app), sandboxed_(uses_portal()) {
    // The action's string parameter carries the notification's id from show to on_click.
    click_ = g_simple_action_new(kClickAction, G_VARIANT_TYPE_STRING);
    g_signal_connect(click_, "activate", G_CALLBACK(on_click), this);
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(click_));

    bus_ = g_application_get_dbus_connection(app_);
    // Without a bus the action stays registered, but nothing is watched; show refuses on the null
    // bus_, and the destructor checks for it.
    if (!bus_) return;
    g_object_ref(bus_);
    cancel_ = g_cancellable_new();
    watch(kFdoName, &DesktopNotifications::fdo_owned_);
    watch(kGnomeName, &DesktopNotifications::gnome_owned_);
    // A service that the bus starts on the first notification counts as there.
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel_, on_activatable, this);
}

DesktopNotifications::~DesktopNotifications() {
    if (cancel_) {
        // Calls still under way then finish with a cancellation error, and their callbacks return
        // without touching this object.
        g_cancellable_cancel(cancel_);
        g_object_unref(cancel_);
    }
    for (Watch* w : watches_) g_bus_unwatch_name(w->id);  // frees `w` through the watch's destroy notify
    g_action_map_remove_action(G_ACTION_MAP(app_), kClickAction);
    g_object_unref(click_);
    if (bus_) g_object_unref(bus_);
}

// The member pointer lets one pair of callbacks serve both flags. The Watch is on the heap because
// the callbacks need a stable address for as long as the name is watched; the watcher's destroy
// notify owns and deletes it, and watches_ only borrows it.
void DesktopNotifications::watch(const char* name, bool DesktopNotifications::*owned) {
    auto* w = new Watch{this, owned, 0};
    w->id = g_bus_watch_name_on_connection(
        bus_, name, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection* bus, const gchar* name, const gchar*, gpointer data) {
            auto* w = static_cast<Watch*>(data);
            w->self->*(w->owned) = true;
            // Asked again each time the name gets an owner, since a service that takes over may
            // treat markup differently. NO_AUTO_START keeps the question itself from launching
            // one, and the wait ends after 2000 ms.
            if (std::strcmp(name, kFdoName) == 0)
                g_dbus_connection_call(bus, kFdoName, "/org/freedesktop/Notifications", kFdoName, "GetCapabilities", nullptr,
                                       G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, w->self->cancel_,
                                       on_capabilities, w->self);
        },
        [](GDBusConnection*, const gchar*, gpointer data) {
            auto* w = static_cast<Watch*>(data);
            // GLib also calls this at the start when the name has no owner, so the flag is settled
            // in both cases.
            w->self->*(w->owned) = false;
        },
        w, [](gpointer data) { delete static_cast<Watch*>(data); });
    watches_.push_back(w);
}

void DesktopNotifications::on_capabilities(GObject* bus, GAsyncResult* result, gpointer data) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!reply) return;  // cancelled, or a service that does not say: keep escaping
    // Taken from data only after the reply is known to exist, since after a cancellation the
    // object may be gone.
    auto* self = static_cast<DesktopNotifications*>(data);
    GVariantIter* caps = nullptr;
    g_variant_get(reply, "(as)", &caps);
    bool markup = false;
    const gchar* cap = nullptr;
    // "&s" borrows each string from the reply, so the reply must be kept until the loop is done.
    while (g_variant_iter_next(caps, "&s", &cap))
        if (std::strcmp(cap, "body-markup") == 0) markup = true;
    g_variant_iter_free(caps);
    g_variant_unref(reply);
    self->body_markup_ = markup;
}

void DesktopNotifications::on_activatable(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply) {
        // Cancelled means the object is gone; any other failure leaves only the running services.
        const bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        g_error_free(error);
        // The query counts as answered with fdo_activatable_ still false, so show from then on
        // depends on the services that are running.
        if (!gone) static_cast<DesktopNotifications*>(data)->answered_ = true;
        return;
    }
    auto* self = static_cast<DesktopNotifications*>(data);
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const gchar* name = nullptr;
    while (g_variant_iter_next(names, "&s", &name))
        if (std::strcmp(name, kFdoName) == 0) self->fdo_activatable_ = true;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    self->answered_ = true;
}

bool DesktopNotifications::body_reads_markup() const {
    // The portal's and GNOME's notifications take plain text; a freedesktop service reads
    // markup in the body when it says so (and when it has not said yet, it is assumed to).
    if (sandboxed_ || gnome_owned_) return false;
    return body_markup_;
}

void DesktopNotifications::show(const DesktopNotification& n) {
    if (!bus_) throw PlatformError("no desktop notification service: the session has no message bus");
    // Until the bus has answered, the service is given the benefit of the doubt.
    if (!sandboxed_ && answered_ && !fdo_owned_ && !gnome_owned_ && !fdo_activatable_)
        throw PlatformError("no desktop notification service in this session");

    GNotification* notification = g_notification_new(n.title.c_str());
    const std::string body = body_reads_markup() ? escape_notification_markup(n.body) : n.body;
    g_notification_set_body(notification, body.c_str());
    GIcon* icon = g_themed_icon_new(g_application_get_application_id(app_));
    g_notification_set_icon(notification, icon);
    g_object_unref(icon);
    // A click on the notification activates this action with the id as its target. The new variant
    // is floating, and the notification takes it over.
    g_notification_set_default_action_and_target_value(notification, (std::string("app.") + kClickAction).c_str(),
                                                       g_variant_new_string(n.id.c_str()));
    // GApplication replaces an earlier notification with the same id, and the set likewise holds
    // that id once.
    g_application_send_notification(app_, n.id.c_str(), notification);
    g_object_unref(notification);
    shown_.insert(n.id);
}

void DesktopNotifications::withdraw(const std::string& id) {
    // An id that was not shown, or was already clicked or withdrawn, is ignored.
    if (!shown_.erase(id)) return;
    g_application_withdraw_notification(app_, id.c_str());
}

void DesktopNotifications::withdraw_all() {
    for (const auto& id : shown_) g_application_withdraw_notification(app_, id.c_str());
    shown_.clear();
    // Withdrawals are queued messages; the blocking flush sends them out before the program ends.
    if (bus_) g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void DesktopNotifications::on_click(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<DesktopNotifications*>(data);
    const std::string id = g_variant_get_string(parameter, nullptr);
    // The service has closed the clicked notification.
    self->shown_.erase(id);
    if (self->activated_) self->activated_(id);
}

}  // namespace korvane::platform::gtk
