#pragma once
// The update endpoint is a URL template: {{target}}, {{arch}}, {{current_version}} and
// {{bundle_type}} are replaced before the request, also where they appear percent-encoded
// ("%7B%7Btarget%7D%7D", either hex case), because URL builders often encode the braces.

#include <string>
#include <string_view>

namespace korvane::updater {

struct EndpointValues {
    std::string target;           // operating system: "linux", "windows", "darwin"
    std::string arch;             // "x86", "x86_64", "arm", "aarch64"
    std::string current_version;  // this program's version
    std::string bundle_type;      // installer kind recorded when the program was packaged
};

std::string expand_endpoint(std::string_view templ, const EndpointValues& values);

// True when the URL's scheme is https (case-insensitive). Everything the update client fetches
// must pass this.
bool is_https_url(std::string_view url);

// The host part of an https/http URL, lower-cased, without port or IPv6 brackets; empty when the
// URL has none.
std::string url_host(std::string_view url);

// localhost, 127.0.0.0/8 and ::1.
bool is_loopback_host(std::string_view host);

}  // namespace korvane::updater
