#pragma once
// Development builds only: lets the web view trust the local development server, whose certificate
// is issued by a development CA, for loopback host names only. Release builds trust the system
// store alone.

#include <webkit2/webkit2.h>

namespace korvane::platform::gtk {

// `ca_path` is the development CA certificate; the server certificate is expected beside it as
// "server.pem". It is allowed for "localhost", "127.0.0.1" and "::1" only, and only when the CA
// really issued it. Returns false (and changes nothing) otherwise.
bool trust_dev_server_certificate(WebKitWebContext* context, const char* ca_path);

}  // namespace korvane::platform::gtk
