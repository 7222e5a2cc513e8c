/*
 * Performs a blocking GET through a libcurl that is opened with dlopen and called through a table
 * of function pointers. https_get uses a new easy handle for each hop and shares a Transfer with
 * the three callbacks: the header callback settles the status, which decides where the body
 * callback puts its bytes, and a callback that stops the transfer leaves its reason there. libcurl
 * is not left to follow redirects; the loop takes the next address, checks it and starts again
 * under the same deadline and pace. Failures are thrown as UpdateError, while an HTTP error status
 * is returned.
 */
#include "updater/http_client.hpp"

#include <chrono>
#include <cstdio>
#include <memory>

// Types and constants only: the functions come from the library opened at run time.
#include <curl/curl.h>
#include <dlfcn.h>

#include "updater/endpoint.hpp"
#include "updater/feed.hpp"

namespace korvane::updater {

// Look at `error` before calling through any pointer, as https_get does first. After a failed
// opening the pointers may be null, or may belong to a library that has been closed again.
struct CurlLibrary {
    std::string error;  // why requests cannot be made; empty when they can
    decltype(&curl_version_info) version_info = nullptr;
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    // Called through these pointers, never through curl.h's names, which may be type-checking
    // macros around the real functions.
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
};

namespace {

// 1,048,576 bytes, used when the request's max_bytes is 0.
constexpr uint64_t kDefaultMaxBytes = 1 << 20;
constexpr size_t kErrorBodyKeep = 4096;
// CURLOPT_PROTOCOLS_STR and CURLOPT_REDIR_PROTOCOLS_STR, which keep every hop on https, are 7.85's.
constexpr unsigned kOldestCurl = 0x075500;

// F is deduced from the field, so the symbol gets the type curl.h declares for it. Absent names
// are gathered rather than reported one at a time, for example "curl_easy_init,
// curl_easy_perform"; an empty `missing` at the end means that everything was found.
template <typename F>
void bind(void* library, const char* name, F& out, std::string& missing) {
    out = reinterpret_cast<F>(dlsym(library, name));
    if (!out) missing += missing.empty() ? name : std::string(", ") + name;
}

const CurlLibrary& process_curl() {
    // Opened by the first request of the process (a static's initialisation runs once, and other
    // threads wait for it); a failure stays, like the library's absence does.
    static const std::shared_ptr<const CurlLibrary> library = open_curl_library(kCurlSoname);
    return *library;
}

// The state of one hop, passed to the callbacks as their user pointer. They run inside
// easy_perform on the calling thread, so the plain fields need no lock; `cancel` is atomic because
// another thread may set it.
struct Transfer {
    const CurlLibrary* api = nullptr;
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    uint64_t max_bytes = 0;
    long status = 0;
    bool streaming = false;  // the final answer is a 2xx and goes to the sink
    std::optional<uint64_t> content_length;
    // Counts 2xx body bytes only; the body of a redirect or an error answer leaves it at 0.
    uint64_t received = 0;
    std::string body;
    std::string abort_reason;  // why a callback stopped the transfer
    const std::atomic<bool>* cancel = nullptr;
    PaceGuard* pace = nullptr;
};

// The steady clock, so that setting the system time neither expires nor extends a deadline.
int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// libcurl passes one header line per call. Nothing is decided until the blank line, when the
// status and the length of that block are both known. An interim 1xx block ends in a blank line as
// well, so this can run more than once per hop, and the later status replaces the earlier one.
size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    // The blank line ends one answer's header block (a redirect or a final answer).
    const bool blank = (len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n');
    if (!blank) return len;
    t->api->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
    if (t->status < 200 || t->status >= 300) return len;  // 1xx, redirect or error: not the body we want
    // Stays negative when the server announces no length, which keeps "unknown" apart from an
    // announced length of 0.
    curl_off_t cl = -1;
    t->api->easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    t->content_length = cl >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(cl)) : std::nullopt;
    if (t->content_length && *t->content_length > t->max_bytes) {
        t->abort_reason = "the answer is larger than the " + std::to_string(t->max_bytes) + " bytes accepted";
        // Any return value other than `len` makes libcurl give up the transfer. Doing it here
        // refuses an oversized answer before `started` or `chunk` has been called.
        return 0;
    }
    t->streaming = t->sink != nullptr;
    if (t->streaming && t->sink->started) t->sink->started(t->content_length);
    return len;
}

// Relies on on_header having stored the status before the first body byte. For a 2xx answer both
// limits are checked before the bytes are passed on, so the chunk that crosses a limit never
// reaches the sink or `body`.
size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    const bool success = t->status >= 200 && t->status < 300;
    if (!success) {
        // Keep the start of an error answer for the log; never grow without bound.
        if (t->body.size() < kErrorBodyKeep) t->body.append(data, std::min(len, kErrorBodyKeep - t->body.size()));
        // Bytes beyond the kept start are dropped but still reported as consumed, or libcurl would
        // treat the call as a write error. With 4,000 bytes kept and 1,000 arriving, 96 are
        // appended.
        return len;
    }
    t->received += len;
    if (t->received > t->max_bytes) {
        t->abort_reason = "the answer is larger than the " + std::to_string(t->max_bytes) + " bytes accepted";
        return 0;
    }
    if (t->content_length && t->received > *t->content_length) {
        t->abort_reason = "the server sent more bytes than it announced";
        return 0;
    }
    if (t->streaming) {
        if (t->sink->chunk) t->sink->chunk(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), len));
    } else {
        t->body.append(data, len);
    }
    return len;
}

// A non-zero return makes libcurl abort the transfer. Cancelling therefore takes effect at the
// next progress call, not at once.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel && t->cancel->load()) {
        t->abort_reason = "the transfer was cancelled";
        return 1;
    }
    // libcurl calls this about once a second even while nothing arrives, so a trickle is seen.
    if (t->pace)
        if (auto slow = t->pace->observe(monotonic_ms(), t->received)) {
            t->abort_reason = std::move(*slow);
            return 1;
        }
    return 0;
}

// The clean-up function is known only at run time, so the deleter carries the table. The
// CurlLibrary must outlive every handle and list made from it.
struct CurlDeleter {
    const CurlLibrary* api;
    void operator()(CURL* c) const { api->easy_cleanup(c); }
};
struct SlistDeleter {
    const CurlLibrary* api;
    void operator()(curl_slist* l) const { api->slist_free_all(l); }
};

bool readable(const std::string& path) {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

// The result is never null: each failure is written into `error` of the returned object, and an
// empty `error` means that all functions are bound, the version is sufficient and the global
// initialisation succeeded.
std::shared_ptr<const CurlLibrary> open_curl_library(const std::string& soname) {
    auto lib = std::make_shared<CurlLibrary>();
    // Stays loaded for the life of the process (easy handles may outlive any one caller).
    void* handle = dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() may return null, so its text is optional in the message.
        const char* why = dlerror();
        lib->error = "the network library " + soname + " could not be loaded" + (why ? std::string(": ") + why : "");
        return lib;
    }
    std::string missing;
    bind(handle, "curl_version_info", lib->version_info, missing);
    bind(handle, "curl_global_init", lib->global_init, missing);
    bind(handle, "curl_easy_init", lib->easy_init, missing);
    bind(handle, "curl_easy_cleanup", lib->easy_cleanup, missing);
    bind(handle, "curl_easy_setopt", lib->easy_setopt, missing);
    bind(handle, "curl_easy_getinfo", lib->easy_getinfo, missing);
    bind(handle, "curl_easy_perform", lib->easy_perform, missing);
    bind(handle, "curl_easy_strerror", lib->easy_strerror, missing);
    bind(handle, "curl_slist_append", lib->slist_append, missing);
    bind(handle, "curl_slist_free_all", lib->slist_free_all, missing);
    if (!missing.empty()) {
        lib->error = "the network library " + soname + " lacks " + missing;
        dlclose(handle);
        return lib;
    }
    // version_num packs major, minor and patch into one byte each, so a plain comparison orders
    // versions: 7.84.0 is 0x075400 and is refused, 8.0.0 is 0x080000 and passes.
    const curl_version_info_data* info = lib->version_info(CURLVERSION_NOW);
    if (!info || info->version_num < kOldestCurl) {
        lib->error = "the network library " + soname + " is version " + (info && info->version ? info->version : "?") +
                     "; 7.85.0 or newer is needed";
        return lib;
    }
    // Before the first easy handle, and once per opening (this function's callers open once).
    if (lib->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) lib->error = "the network library could not be initialised";
    return lib;
}

HttpResponse https_get(const std::string& url, const RequestOptions& options, const BodySink* sink) {
    return https_get(process_curl(), url, options, sink);
}

// Each round builds its own handle, header list and Transfer; only `url`, the deadline and the
// pace carry over. The sink is handed to every hop but is called for a 2xx answer only, so the
// body of a redirect never reaches it.
HttpResponse https_get(const CurlLibrary& api, const std::string& start_url, const RequestOptions& opt, const BodySink* sink) {
    // Fails like a request that cannot reach the network.
    if (!api.error.empty()) throw UpdateError(api.error);
    std::string url = start_url;
    // One deadline and one pace for the whole request, however many redirects it takes.
    const int64_t deadline = opt.timeout_ms > 0 ? monotonic_ms() + opt.timeout_ms : 0;
    PaceGuard pace(opt.pace);
    for (int hop = 0;; ++hop) {
        // Checked before each connection, so a redirect to plain http ends here without a request
        // being sent.
        if (!is_https_url(url)) {
            throw UpdateError(hop == 0 ? "the address must use https: " + url
                                       : "the server redirected to an address that is not https: " + url);
        }
        std::unique_ptr<CURL, CurlDeleter> curl(api.easy_init(), CurlDeleter{&api});
        if (!curl) throw UpdateError("the network library could not start a request");
        Transfer t;
        t.api = &api;
        t.curl = curl.get();
        t.sink = sink;
        t.max_bytes = opt.max_bytes ? opt.max_bytes : kDefaultMaxBytes;
        t.cancel = opt.cancel;
        t.pace = &pace;
        // For libcurl 0 means no limit, so a remaining time of exactly 0 has to throw instead of
        // being passed on. With a limit of 30,000 ms and 12,000 ms spent on the first hop, the
        // second gets 18,000 ms.
        long timeout_ms = 0;
        if (deadline) {
            timeout_ms = static_cast<long>(deadline - monotonic_ms());
            if (timeout_ms <= 0) throw UpdateError("the request to " + url_host(url) + " timed out");
        }

        std::unique_ptr<curl_slist, SlistDeleter> headers(nullptr, SlistDeleter{&api});
        for (const auto& [name, value] : opt.headers) {
            const std::string line = name + ": " + value;
            // libcurl copies the line, so the temporary string may go. On failure it returns null
            // and leaves the old list intact, still owned by `headers`.
            curl_slist* next = api.slist_append(headers.get(), line.c_str());
            if (!next) throw UpdateError("the network library ran out of memory");
            // The returned head is usually the same list that `headers` already owns. Resetting
            // without releasing first would free the list just extended.
            headers.release();
            headers.reset(next);
        }

        char errbuf[CURL_ERROR_SIZE] = {0};
        CURL* c = curl.get();
        api.easy_setopt(c, CURLOPT_URL, url.c_str());
        api.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        api.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        // Redirects are handled by the loop below, which needs to see each 3xx answer itself.
        api.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for its timeouts, which do not suit a process with
        // several threads.
        api.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        api.easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        api.easy_setopt(c, CURLOPT_USERAGENT, opt.user_agent.c_str());
        api.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        api.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, opt.connect_timeout_ms);
        api.easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
        api.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        api.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, opt.stall_seconds);
        // Covers an announced length; on_body enforces the same limit when none is announced.
        api.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_bytes));
        api.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // 2 requires the certificate to match the host name.
        api.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // No Accept-Encoding: the announced length must be the length of the bytes that arrive.
        api.easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
        api.easy_setopt(c, CURLOPT_HEADERDATA, &t);
        api.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        api.easy_setopt(c, CURLOPT_WRITEDATA, &t);
        // Progress reporting is off by default, and without this line on_progress would never run:
        // neither cancelling nor the pace would have any effect.
        api.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        api.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        api.easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        // The development CA is trusted for the loopback server only; the system store stays in use.
        if (is_loopback_host(url_host(url)) && readable(opt.extra_ca_file))
            api.easy_setopt(c, CURLOPT_CAINFO, opt.extra_ca_file.c_str());

        const CURLcode rc = api.easy_perform(c);
        if (rc != CURLE_OK) {
            // Comes first because libcurl itself only knows that a callback failed, not why.
            if (!t.abort_reason.empty()) throw UpdateError(t.abort_reason);
            // libcurl may leave the buffer empty; the general text for the code then stands in.
            const std::string detail = errbuf[0] ? errbuf : api.easy_strerror(rc);
            switch (rc) {
                case CURLE_PARTIAL_FILE:
                    throw UpdateError("the download ended early: got " + std::to_string(t.received) + " of " +
                                      (t.content_length ? std::to_string(*t.content_length) : std::string("?")) + " bytes");
                case CURLE_FILESIZE_EXCEEDED:
                    throw UpdateError("the answer is larger than the " + std::to_string(t.max_bytes) + " bytes accepted");
                case CURLE_UNSUPPORTED_PROTOCOL: throw UpdateError("the address must use https: " + url);
                case CURLE_OPERATION_TIMEDOUT: throw UpdateError("the request to " + url_host(url) + " timed out: " + detail);
                default: throw UpdateError("the request to " + url_host(url) + " failed: " + detail);
            }
        }
        api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);

        // Other 3xx answers, such as 304, go back to the caller like any other status.
        const bool redirect = t.status == 301 || t.status == 302 || t.status == 303 || t.status == 307 || t.status == 308;
        if (redirect) {
            char* location = nullptr;
            // libcurl resolves a relative Location against the current address, so the result is
            // absolute. The string belongs to the handle and has to be copied into `url` before
            // `continue` destroys that handle.
            api.easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (!location) throw UpdateError("the server answered " + std::to_string(t.status) + " without an address");
            // With max_redirects at 5, hops 0 to 5 may be requested, six requests in all; a
            // redirect answered to hop 5 throws.
            if (hop >= opt.max_redirects) throw UpdateError("the server redirected too often");
            url = location;
            continue;
        }
        // Catches a short body even when libcurl reports success. Without an announced length
        // there is nothing to compare, and the body is taken as it came.
        if (t.status >= 200 && t.status < 300 && t.content_length && t.received != *t.content_length)
            throw UpdateError("the download ended early: got " + std::to_string(t.received) + " of " +
                              std::to_string(*t.content_length) + " bytes");

        HttpResponse r;
        r.status = t.status;
        r.body = std::move(t.body);
        r.content_length = t.content_length;
        r.url = url;
        return r;
    }
}

}  // namespace korvane::updater
