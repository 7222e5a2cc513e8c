#include "platform/gtk/web_context.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "platform/gtk/dev_tls.hpp"
#include "platform/gtk/web_view_settings.hpp"
#include "support/log.hpp"

namespace korvane::platform::gtk {

namespace {

// Hands the bytes of one app-protocol answer to WebKit without copying them. Bytes without an
// owner live as long as the process; otherwise the GBytes keeps the owner alive until the web view
// is done with them.
GInputStream* stream_for(const SchemeResponse& answer, gsize* size) {
    *size = answer.body.size();
    GBytes* bytes;
    if (!answer.owner) {
        bytes = g_bytes_new_static(answer.body.data(), answer.body.size());
    } else {
        auto* holder = new std::shared_ptr<const std::string>(answer.owner);
        bytes = g_bytes_new_with_free_func(
            answer.body.data(), answer.body.size(),
            [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); }, holder);
    }
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    return stream;
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* serve = static_cast<SchemeHandler*>(user_data);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    SchemeResponse answer = (*serve)(method ? method : "GET", path ? path : "/");
    if (log::debug_enabled()) log::debug("app protocol: " + std::to_string(answer.status) + " " + (path ? path : "/"));

    gsize size = 0;
    GInputStream* stream = stream_for(answer, &size);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    // fetch() only sees a content type that is also set as a header.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// Whether the sandbox can reach a bus at `address`: it hands the web process a filtered proxy of
// each bus and aborts the whole program when it cannot mount the folder that holds a bus's socket.
// A socket whose folder is gone (a stale address), or that lies in the root folder, is unusable.
bool proxy_can_reach(const std::string& address) {
    const std::string prefix = "unix:path=";
    if (address.rfind(prefix, 0) != 0) return true;
    std::string path = address.substr(prefix.size());
    path = path.substr(0, path.find(','));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    struct stat st {};
    return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The accessibility bus the engine will look for: the environment's, else the one the X display
// announces on its root window (where a bus launcher of an earlier session may have left it).
std::string accessibility_bus_address() {
    if (const char* env = g_getenv("AT_SPI_BUS_ADDRESS"); env && *env) return env;
    GdkWindow* root = gdk_get_default_root_window();
    if (!root) return {};
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    std::string address;
    if (gdk_property_get(root, gdk_atom_intern_static_string("AT_SPI_BUS"), GDK_NONE, 0, 4096, FALSE, &type, &format, &length,
                         &data) &&
        data && format == 8)
        address.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    g_free(data);
    return address;
}

// Leaves the engine only bus addresses its sandbox can proxy. Without a session bus the program
// still runs (the single running copy then goes through a socket of its own); without the
// accessibility bus only assistive technology misses the page, which it would anyway.
void keep_only_reachable_buses(const std::string& placeholder_folder) {
    if (const char* session = g_getenv("DBUS_SESSION_BUS_ADDRESS"); session && !proxy_can_reach(session)) {
        log::debug(std::string("session bus ") + session + " is out of the sandbox's reach; not using it");
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    const std::string a11y = accessibility_bus_address();
    if (!a11y.empty() && !proxy_can_reach(a11y)) {
        // An empty variable counts as unset: name a socket that does not exist, in a folder that does.
        log::debug("accessibility bus " + a11y + " is out of the sandbox's reach; not using it");
        g_setenv("AT_SPI_BUS_ADDRESS", ("unix:path=" + placeholder_folder + "/no-accessibility-bus").c_str(), TRUE);
    }
}

}  // namespace

WebContext::WebContext(const WebViewOptions& web) : serve_(web.serve) {
    return_freed_memory_from_helpers();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", web.data_dir.c_str(),
                                                                     "base-cache-directory", web.cache_dir.c_str(), nullptr);
    WebKitMemoryPressureSettings* pressure = single_page_memory_pressure();
    context_ = WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    // Everything from the network (images, fonts, JSON, WebGL) reaches the engine's parsers in the
    // web process: it runs in the engine's sandbox (bubblewrap, with a filtering D-Bus proxy),
    // where it sees the system's libraries, fonts and the display but none of the user's files,
    // least of all the program's own executable, which updates itself. The page comes from the
    // app protocol, which this process answers, so the sandbox needs no folder of ours. Must
    // happen before the first view starts a web process.
    keep_only_reachable_buses(web.cache_dir);
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    use_single_page_cache_model(context_);
    // Cookies reach the disk only with an explicit persistent store.
    const std::string cookies = web.data_dir + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(data);

    webkit_web_context_register_uri_scheme(context_, web.scheme.c_str(), on_scheme_request, &serve_, nullptr);
    // Nothing the page does is ever written to the user's folders: a download is cancelled as it
    // starts, before it has a destination (the navigation policy already refuses what would
    // become one; this catches the download attribute and anything else).
    g_signal_connect(context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                         WebKitURIRequest* request = webkit_download_get_request(download);
                         const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                         log::debug(std::string("download of ") + (uri ? uri : "(nothing)") + " refused");
                         g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* d, gchar*, gpointer) {
                                              webkit_download_cancel(d);
                                              return gboolean(TRUE);
                                          }),
                                          nullptr);
                         webkit_download_cancel(download);
                     }),
                     nullptr);
#ifdef KORVANE_DEV_CA
    trust_dev_server_certificate(context_, KORVANE_DEV_CA);
#endif
}

WebContext::~WebContext() {
    if (context_) g_object_unref(context_);
}

}  // namespace korvane::platform::gtk
