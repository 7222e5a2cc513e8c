#pragma once
// Addresses as the web view reports them.

#include <string>

namespace korvane::platform::gtk {

// "scheme://host[:port]" of a URI, lower case; "null" for documents without a host.
std::string origin_of(const char* uri);

// Whether `uri` is a document of the app's origin (blob addresses that the app made included).
bool is_app_document(const char* uri, const std::string& app_origin);

}  // namespace korvane::platform::gtk
