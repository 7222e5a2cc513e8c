#include "updater/http_client.hpp"

#include <cstdio>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "updater/endpoint.hpp"
#include "updater/feed.hpp"

namespace korvane::updater {

namespace {

constexpr uint64_t kDefaultMaxBytes = 1 << 20;
constexpr size_t kErrorBodyKeep = 4096;

void ensure_curl() {
    static std::once_flag once;
    static CURLcode status = CURLE_OK;
    std::call_once(once, [] { status = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (status != CURLE_OK) throw UpdateError("the network library could not be initialised");
}

struct Transfer {
    CURL* curl = nullptr;
    const BodySink* sink = nullptr;
    uint64_t max_bytes = 0;
    long status = 0;
    bool streaming = false;  // the final answer is a 2xx and goes to the sink
    std::optional<uint64_t> content_length;
    uint64_t received = 0;
    std::string body;
    std::string abort_reason;  // why a callback stopped the transfer
    const std::atomic<bool>* cancel = nullptr;
};

size_t on_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    // The blank line ends one answer's header block (a redirect or a final answer).
    const bool blank = (len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n');
    if (!blank) return len;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->status);
    if (t->status < 200 || t->status >= 300) return len;  // 1xx, redirect or error: not the body we want
    curl_off_t cl = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    t->content_length = cl >= 0 ? std::optional<uint64_t>(static_cast<uint64_t>(cl)) : std::nullopt;
    if (t->content_length && *t->content_length > t->max_bytes) {
        t->abort_reason = "the answer is larger than the " + std::to_string(t->max_bytes) + " bytes accepted";
        return 0;
    }
    t->streaming = t->sink != nullptr;
    if (t->streaming && t->sink->started) t->sink->started(t->content_length);
    return len;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    const bool success = t->status >= 200 && t->status < 300;
    if (!success) {
        // Keep the start of an error answer for the log; never grow without bound.
        if (t->body.size() < kErrorBodyKeep) t->body.append(data, std::min(len, kErrorBodyKeep - t->body.size()));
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

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel && t->cancel->load()) {
        t->abort_reason = "the transfer was cancelled";
        return 1;
    }
    return 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool readable(const std::string& path) {
    if (path.empty()) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace

HttpResponse https_get(const std::string& start_url, const RequestOptions& opt, const BodySink* sink) {
    ensure_curl();
    std::string url = start_url;
    for (int hop = 0;; ++hop) {
        if (!is_https_url(url)) {
            throw UpdateError(hop == 0 ? "the address must use https: " + url
                                       : "the server redirected to an address that is not https: " + url);
        }
        std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
        if (!curl) throw UpdateError("the network library could not start a request");
        Transfer t;
        t.curl = curl.get();
        t.sink = sink;
        t.max_bytes = opt.max_bytes ? opt.max_bytes : kDefaultMaxBytes;
        t.cancel = opt.cancel;

        std::unique_ptr<curl_slist, SlistDeleter> headers;
        for (const auto& [name, value] : opt.headers) {
            const std::string line = name + ": " + value;
            curl_slist* next = curl_slist_append(headers.get(), line.c_str());
            if (!next) throw UpdateError("the network library ran out of memory");
            headers.release();
            headers.reset(next);
        }

        char errbuf[CURL_ERROR_SIZE] = {0};
        CURL* c = curl.get();
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(c, CURLOPT_USERAGENT, opt.user_agent.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, opt.connect_timeout_ms);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, opt.timeout_ms);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, opt.stall_seconds);
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.max_bytes));
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        // No Accept-Encoding: the announced length must be the length of the bytes that arrive.
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        // The development CA is trusted for the loopback server only; the system store stays in use.
        if (is_loopback_host(url_host(url)) && readable(opt.extra_ca_file))
            curl_easy_setopt(c, CURLOPT_CAINFO, opt.extra_ca_file.c_str());

        const CURLcode rc = curl_easy_perform(c);
        if (rc != CURLE_OK) {
            if (!t.abort_reason.empty()) throw UpdateError(t.abort_reason);
            const std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
            switch (rc) {
                case CURLE_PARTIAL_FILE:
                    throw UpdateError("the download ended early: got " + std::to_string(t.received) + " of " +
                                      (t.content_length ? std::to_string(*t.content_length) : std::string("?")) +
                                      " bytes");
                case CURLE_FILESIZE_EXCEEDED:
                    throw UpdateError("the answer is larger than the " + std::to_string(t.max_bytes) + " bytes accepted");
                case CURLE_UNSUPPORTED_PROTOCOL:
                    throw UpdateError("the address must use https: " + url);
                case CURLE_OPERATION_TIMEDOUT:
                    throw UpdateError("the request to " + url_host(url) + " timed out: " + detail);
                default:
                    throw UpdateError("the request to " + url_host(url) + " failed: " + detail);
            }
        }
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.status);

        const bool redirect = t.status == 301 || t.status == 302 || t.status == 303 || t.status == 307 || t.status == 308;
        if (redirect) {
            char* location = nullptr;
            curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
            if (!location) throw UpdateError("the server answered " + std::to_string(t.status) + " without an address");
            if (hop >= opt.max_redirects) throw UpdateError("the server redirected too often");
            url = location;
            continue;
        }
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
