/*
 * Answers the death of the web content process with a reload of the start page, or with a dialog
 * when deaths come close together. The signal handler passes deaths on to on_terminated, which
 * compares the time with last_crash_ and either loads start_url_ or calls show_message. The
 * dialog's answer leads to another load or to the backend's quit.
 */
#include "platform/gtk/crash_guard.hpp"

#include <webkit2/webkit2.h>

#include "platform/gtk/gtk_backend.hpp"
#include "platform/gtk/web_window.hpp"
#include "support/log.hpp"

namespace korvane::platform::gtk {

namespace {

// A second death this soon after the first is taken for a loop.
constexpr gint64 kCrashLoopWindow = 30 * G_USEC_PER_SEC;
// GTK's predefined response ids are negative, so a positive one cannot be confused with them.
constexpr int kReload = 1;

}  // namespace

CrashGuard::CrashGuard(WebWindow& owner, std::string start_url) : owner_(owner), start_url_(std::move(start_url)) {
    g_signal_connect(owner_.view(), "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer p) {
                         // The program asked for this end itself, so it is no crash and must not
                         // count towards the loop.
                         if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                         static_cast<CrashGuard*>(p)->on_terminated(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT);
                     }),
                     this);
}

CrashGuard::~CrashGuard() {
    // Destroying the dialog runs its "destroy" handler, which writes to dialog_, so this has to
    // happen while the object still exists.
    if (dialog_) gtk_widget_destroy(dialog_);
}

void CrashGuard::on_terminated(bool out_of_memory) {
    owner_.page_replaced();
    const char* why = out_of_memory ? "ran out of memory" : "ended unexpectedly";
    const gint64 now = g_get_monotonic_time();
    // Zero means no death so far. With deaths at 100 s and 120 s the gap is 20 s and the dialog
    // comes up; at 100 s and 140 s the page is loaded again.
    const bool again = last_crash_ != 0 && now - last_crash_ < kCrashLoopWindow;
    // Stored on both paths, so the window is measured from the latest death, not from the first
    // one.
    last_crash_ = now;
    if (again) {
        log::error(std::string("the web content process ") + why + " again within seconds; not loading the app page again");
        show_message();
        return;
    }
    log::error(std::string("the web content process ") + why + "; loading the app page again");
    webkit_web_view_load_uri(owner_.view(), start_url_.c_str());
}

void CrashGuard::show_message() {
    // One dialog at a time, and none without a window to be its parent.
    if (dialog_ || !owner_.window()) return;
    owner_.reveal();
    dialog_ = gtk_message_dialog_new(owner_.window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                     GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "Die Anzeige wurde wiederholt unerwartet beendet.");
    gtk_window_set_title(GTK_WINDOW(dialog_), "Korvane Zuriduradi – Fehler");
    gtk_message_dialog_format_secondary_text(
        GTK_MESSAGE_DIALOG(dialog_),
        "Korvane Zuriduradi kann die Oberfläche im Moment nicht anzeigen. Du kannst es noch einmal versuchen "
        "oder das Programm beenden.");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog_), "Erneut versuchen", kReload, "Beenden", GTK_RESPONSE_CLOSE, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CLOSE);
    // The dialog goes with its parent window too; the pointer must not outlive it.
    g_signal_connect(dialog_, "destroy", G_CALLBACK(gtk_widget_destroyed), &dialog_);
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer p) {
                         auto* self = static_cast<CrashGuard*>(p);
                         // This also sets dialog_ to null, so that show_message can open a new
                         // dialog after a failed retry.
                         gtk_widget_destroy(GTK_WIDGET(dialog));
                         if (response == kReload && self->owner_.view()) {
                             // The retry counts like a death: if the process dies within 30
                             // seconds of it, the dialog returns instead of a silent reload.
                             self->last_crash_ = g_get_monotonic_time();
                             webkit_web_view_load_uri(self->owner_.view(), self->start_url_.c_str());
                             return;
                         }
                         // Closing the dialog by other means than the retry button ends here as
                         // well.
                         self->owner_.backend().quit(1);
                     }),
                     this);
    gtk_widget_show_all(dialog_);
    gtk_window_present(GTK_WINDOW(dialog_));
}

}  // namespace korvane::platform::gtk
