#pragma once
// A blocking HTTPS GET for the update client (libcurl). Only https is ever spoken, redirects
// included; redirects are followed here one by one so that every hop is checked. Meant for a worker
// thread: nothing here touches the main loop.
//
// libcurl is opened at run time, on the first request, not linked: it and its TLS, LDAP, SSH and
// SASL libraries cost every start several milliseconds of dynamic loading before `main`, and the
// update check runs long after the window shows.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "updater/pace.hpp"

namespace korvane::updater {

struct RequestOptions {
    // Extra headers ("Name", "value") sent with every request.
    std::vector<std::pair<std::string, std::string>> headers;
    // A CA certificate file trusted in addition to the system store, only for loopback hosts
    // (the development server). Empty or unreadable: not used.
    std::string extra_ca_file;
    std::string user_agent = "korvane-updater";
    long connect_timeout_ms = 15'000;
    long timeout_ms = 0;      // whole request, redirects included; 0 = no limit
    long stall_seconds = 60;  // fail when less than one byte per second arrives for this long
    PaceLimits pace;          // the body's minimum pace (none by default)
    uint64_t max_bytes = 0;   // body larger than this fails; 0 = use the caller's default
    int max_redirects = 5;
    const std::atomic<bool>* cancel = nullptr;  // set to true to abort the transfer
};

// Receives a successful (2xx) body as it streams. `started` gets the announced length (nothing when
// the server sends none) before the first chunk.
struct BodySink {
    std::function<void(std::optional<uint64_t> content_length)> started;
    std::function<void(std::span<const uint8_t> chunk)> chunk;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // the body of a non-streamed request, or the start of an error answer
    std::optional<uint64_t> content_length;
    std::string url;  // the address that answered (after redirects)
};

// Fetches `url`. With a sink, a 2xx body goes to the sink instead of `body`. Throws UpdateError
// for a non-https address (also after a redirect), a transport failure, a body over the limit or a
// body shorter than announced; a non-2xx status is returned, not thrown.
HttpResponse https_get(const std::string& url, const RequestOptions& options, const BodySink* sink = nullptr);

// An opened libcurl: its functions, or why it could not be used.
struct CurlLibrary;

// The soname https_get() opens, once per process, from whichever thread asks first.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// Opens libcurl from `soname` and initialises it. Never throws: a library that is missing, lacks a
// function or is too old gives a CurlLibrary with which every request throws UpdateError.
std::shared_ptr<const CurlLibrary> open_curl_library(const std::string& soname);

// https_get() through a given library (tests use one that cannot be opened).
HttpResponse https_get(const CurlLibrary& curl, const std::string& url, const RequestOptions& options,
                       const BodySink* sink = nullptr);

}  // namespace korvane::updater
