/*
 * Loads a development CA and the server certificate beside it, checks the certificate against each
 * loopback name, and allows it in the WebKit context for the names that pass.
 */
#include "platform/gtk/dev_tls.hpp"

#include <gio/gio.h>

#include <string>

#include "support/log.hpp"

namespace korvane::platform::gtk {

bool trust_dev_server_certificate(WebKitWebContext* context, const char* ca_path) {
    if (!ca_path || !*ca_path) return false;
    GError* error = nullptr;
    GTlsCertificate* ca = g_tls_certificate_new_from_file(ca_path, &error);
    if (!ca) {
        log::debug(std::string("development CA not loaded: ") + (error ? error->message : ca_path));
        g_clear_error(&error);
        return false;
    }
    gchar* dir = g_path_get_dirname(ca_path);
    // The file name is fixed and the directory comes from the CA: /certs/ca.pem leads to
    // /certs/server.pem.
    gchar* server_path = g_build_filename(dir, "server.pem", nullptr);
    g_free(dir);
    GTlsCertificate* server = g_tls_certificate_new_from_file(server_path, &error);
    bool trusted = false;
    if (!server) {
        log::debug(std::string("development server certificate not loaded: ") + (error ? error->message : server_path));
        g_clear_error(&error);
    } else {
        for (const char* host : {"localhost", "127.0.0.1", "::1"}) {
            // No connection is made; the object only carries the host name to the check.
            GSocketConnectable* identity = g_network_address_new(host, 443);
            // Only a certificate that this CA issued for this loopback name is let through.
            GTlsCertificateFlags flags = g_tls_certificate_verify(server, identity, ca);
            g_object_unref(identity);
            // Any flag, such as a wrong name, an unknown issuer or an expired date, rules out this
            // host alone. A certificate that passes for "localhost" only gets one exception, and
            // the function still returns true.
            if (flags != 0) continue;
            webkit_web_context_allow_tls_certificate_for_host(context, server, host);
            trusted = true;
        }
        g_object_unref(server);
    }
    g_free(server_path);
    g_object_unref(ca);
    return trusted;
}

}  // namespace korvane::platform::gtk
