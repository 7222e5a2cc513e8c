// The program with WebDriver automation allowed, for the desktop end-to-end tests only.
// WebKitWebDriver starts this executable; its session drives the real "main" window's web view.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/startup.hpp"
#include "config/identity.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace {

using korvane::platform::gtk::GtkBackend;

// The benchmark's reference: a bare script-message round trip, a handler in the page's own world
// that answers with what it got. Only with KORVANE_BENCH_ECHO set.
void add_bench_echo(WebKitWebView* view) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvaneBenchEcho", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::korvaneBenchEcho",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
                         webkit_script_message_reply_return_value(reply, value);
                         return TRUE;
                     }),
                     nullptr);
}

// A test's own script (the file KORVANE_AUTOMATION_PRELOAD names), run at the start of every
// document of the main view, before the web UI's scripts: tests record console lines and progress
// with it. Takes effect from the next document the view loads.
void add_preload_script(WebKitWebView* view, const char* file) {
    gchar* source = nullptr;
    GError* error = nullptr;
    if (!g_file_get_contents(file, &source, nullptr, &error)) {
        g_printerr("KORVANE_AUTOMATION_PRELOAD: %s\n", error->message);
        g_clear_error(&error);
        return;
    }
    WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    webkit_user_script_unref(script);
    g_free(source);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer user_data) {
    auto* backend = static_cast<GtkBackend*>(user_data);
    // The session's first browsing context is the program's own main window, so tests see
    // exactly what users see. Further contexts get a plain window on the same web context.
    static bool main_handed_out = false;
    if (!main_handed_out) {
        // A fast driver may ask before start-up has created the main window.
        while (!backend->main_view()) g_main_context_iteration(nullptr, TRUE);
        main_handed_out = true;
        WebKitWebView* main = backend->main_view();
        if (g_getenv("KORVANE_BENCH_ECHO")) add_bench_echo(main);
        if (const char* preload = g_getenv("KORVANE_AUTOMATION_PRELOAD")) add_preload_script(main, preload);
        g_signal_connect_swapped(main, "close", G_CALLBACK(gtk_widget_destroy), gtk_widget_get_toplevel(GTK_WIDGET(main)));
        return main;
    }
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", backend->web_context(), "is-controlled-by-automation", TRUE, nullptr));
    GtkWidget* window = gtk_application_window_new(backend->application());
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    gtk_widget_show_all(window);
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(korvane::config::kIdentity.package_name).c_str());
    guint64 part[3] = {0, 0, 0};
    const char* v = KORVANE_VERSION;
    for (auto& p : part) {
        char* end = nullptr;
        p = g_ascii_strtoull(v, &end, 10);
        if (*end != '.') break;
        v = end + 1;
    }
    webkit_application_info_set_version(info, guint(part[0]), guint(part[1]), guint(part[2]));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), user_data);
}

}  // namespace

int main(int argc, char** argv) {
    GtkBackend::set_context_hook([](GtkBackend& backend, WebKitWebContext* context) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &backend);
    });
    // A running copy would swallow the driver's launch and hang the session, so the automated
    // program runs as its own copy. Tests of the single running copy switch the guard on; they
    // give the program a session bus of its own.
    const char* unique = g_getenv("KORVANE_AUTOMATION_SINGLE_INSTANCE");
    korvane::app::RunMode mode{.single_instance = unique && g_str_equal(unique, "1")};
    // The update tests let this copy report an older version, so that the program itself can be
    // published as the newer one. Read once: a restart after the update reports the real version.
    if (const char* version = g_getenv("KORVANE_AUTOMATION_VERSION")) {
        mode.version_override = version;
        g_unsetenv("KORVANE_AUTOMATION_VERSION");
    }
    return korvane::app::run_application(argc, argv, mode);
}
