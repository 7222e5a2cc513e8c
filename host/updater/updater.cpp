/*
 * Finds a newer release in the update feed and carries it through download, verification and
 * installation. check() turns the feed's answer into a Release, which download_and_install() then
 * takes together with the configuration. The artifact's bytes stream from the HTTPS client into a
 * staged file and are read back from there for the signature check. Installation comes last, so an
 * exception on the way leaves the installer's install step uncalled.
 */
#include "updater/updater.hpp"

#include "updater/endpoint.hpp"
#include "updater/minisign.hpp"

#ifndef KORVANE_UPDATE_ENDPOINT
#error "KORVANE_UPDATE_ENDPOINT is set by korvane_updater_settings() in CMakeLists.txt"
#endif

namespace korvane::updater {

namespace {

// 1 << 20 is 1,048,576 bytes, the cap on a feed answer.
constexpr uint64_t kMaxFeedBytes = 1 << 20;

// An empty std::function throws when called, so logging stays optional through this test.
void log_line(const LogFn& log, std::string_view line) {
    if (log) log(line);
}

}  // namespace

// Program name, target and architecture keep the defaults of UpdaterConfig; the other fields come
// from build settings and the argument.
UpdaterConfig build_config(std::string_view current_version) {
    UpdaterConfig c;
    c.endpoint = KORVANE_UPDATE_ENDPOINT;
    c.current_version = std::string(current_version);
    c.public_key = KORVANE_UPDATE_PUBKEY;
    c.installer_kind = KORVANE_UPDATE_INSTALLER_KIND;
    c.extra_ca_file = KORVANE_UPDATE_DEV_CA;
    return c;
}

std::optional<Release> check(const UpdaterConfig& config, const CheckOptions& options) {
    const std::string url =
        expand_endpoint(config.endpoint, {config.target, config.arch, config.current_version, config.installer_kind});
    // The test applies to the expanded URL and comes before any request, so a non-https address is
    // never contacted.
    if (!is_https_url(url)) throw UpdateError(std::string(kInsecureEndpoint));
    const auto current = parse_version(config.current_version);
    if (!current) throw UpdateError("this program's version `" + config.current_version + "` is not a semantic version");

    // Works on a copy of the caller's options; the CA file and size cap are overwritten whatever
    // the caller set.
    RequestOptions request = options.request;
    request.extra_ca_file = config.extra_ca_file;
    request.max_bytes = kMaxFeedBytes;
    if (request.timeout_ms == 0) request.timeout_ms = 30'000;

    // One endpoint: a bad answer is logged, then the check fails as when every endpoint has been tried.
    const HttpResponse res = https_get(url, request);
    // 204 lies inside the success range but has no body, so it must be handled before parsing.
    if (res.status == 204) return std::nullopt;
    if (res.status < 200 || res.status >= 300) {
        log_line(options.log,
                 "update endpoint did not respond with a successful status code (" + std::to_string(res.status) + ")");
        throw UpdateError(std::string(kNoValidRelease));
    }
    try {
        const Feed feed = parse_feed(res.body);
        // Equal precedence also means no update: 0.4.0+build.7 against a running 0.4.0 compares as
        // 0.
        if (compare(feed.parsed, *current) <= 0) return std::nullopt;
        return select_release(feed, config.target + "-" + config.arch, config.installer_kind);
    } catch (const FeedFormatError& e) {
        // The parser's detail goes to the log only; the caller gets the general text. Exceptions
        // of other types pass through unchanged.
        log_line(options.log, std::string("failed to deserialize update response: ") + e.what());
        throw UpdateError(std::string(kNoValidRelease));
    }
}

// For "app", "0.4.0", "linux" and "x86_64" this gives "program:app version:0.4.0 target:linux
// arch:x86_64". download() compares the whole string, so field order and spacing are part of the
// signed format.
std::string release_comment(std::string_view program, std::string_view version, std::string_view target, std::string_view arch) {
    std::string out;
    out.append("program:").append(program).append(" version:").append(version);
    out.append(" target:").append(target).append(" arch:").append(arch);
    return out;
}

// A missing date or note becomes an explicit null, so the keys are present either way.
nlohmann::json update_record(const Release& r, const UpdaterConfig& config, uint32_t rid) {
    using nlohmann::json;
    return {
        {"rid", rid},
        {"currentVersion", config.current_version},
        {"version", r.feed.version},
        {"date", r.feed.pub_date ? json(*r.feed.pub_date) : json(nullptr)},
        {"body", r.feed.notes ? json(*r.feed.notes) : json(nullptr)},
        {"rawJson", r.feed.raw},
    };
}

nlohmann::json started_event(std::optional<uint64_t> content_length) {
    // The doubled inner braces make "data" an object; a single pair would produce a two-element
    // array.
    return {{"event", "Started"},
            {"data", {{"contentLength", content_length ? nlohmann::json(*content_length) : nlohmann::json(nullptr)}}}};
}

nlohmann::json progress_event(uint64_t chunk_length) {
    return {{"event", "Progress"}, {"data", {{"chunkLength", chunk_length}}}};
}

nlohmann::json finished_event() { return {{"event", "Finished"}}; }

void download(const Release& release, const UpdaterConfig& config, const DownloadEvents& events, StagedFile& into,
              const RequestOptions& options) {
    if (!is_https_url(release.url)) throw UpdateError("the update's download address must use https: " + release.url);
    // Reject a signature that cannot even be decoded before spending the download.
    decode_base64(release.signature, "the update signature");

    RequestOptions request = options;
    request.extra_ca_file = config.extra_ca_file;
    // Zero and anything above 512 MiB become 512 MiB; a smaller limit from the caller stands.
    if (request.max_bytes == 0 || request.max_bytes > kMaxArtifactBytes) request.max_bytes = kMaxArtifactBytes;
    // A timeout of 5,000 ms is kept, while 0 or 900,000 becomes 600,000.
    if (request.timeout_ms <= 0 || request.timeout_ms > kDownloadDeadlineMs) request.timeout_ms = kDownloadDeadlineMs;
    // The default pace asks for 4096 bytes per second over 20 seconds, or 81,920 bytes per window.
    if (request.pace.min_bytes_per_second == 0) request.pace = kDownloadPace;

    BodySink sink;
    sink.started = [&](std::optional<uint64_t> length) {
        if (events.started) events.started(length);
    };
    sink.chunk = [&](std::span<const uint8_t> chunk) {
        // Written before it is reported, so progress counts bytes already handed to the staged
        // file.
        into.write(chunk);
        if (events.progress) events.progress(chunk.size());
    };
    const HttpResponse res = https_get(release.url, request, &sink);
    if (res.status < 200 || res.status >= 300) throw UpdateError("the download failed with status " + std::to_string(res.status));
    // Sent once the transfer has succeeded but before verification, so Finished does not mean that
    // the update was accepted.
    if (events.finished) events.finished();

    // The captured offset turns positional reads into a sequential stream from byte 0.
    uint64_t offset = 0;
    const auto read = [&](std::span<uint8_t> buffer) {
        const size_t n = into.read_at(offset, buffer);
        offset += n;
        return n;
    };
    const VerifiedSignature verified = verify_minisign_stream(
        read, [&] { return into.contents(); }, release.signature, config.public_key);
    // The expected text is built from the feed's version and the local configuration. If the feed
    // offers 0.4.0 but serves a correctly signed 0.3.9, the signature passes and this comparison
    // rejects it.
    const std::string expected = release_comment(config.program, release.feed.version, config.target, config.arch);
    if (verified.trusted_comment != expected)
        throw SignatureError("the update's signature is for `" + verified.trusted_comment + "`, not for `" + expected + "`");
}

void download_and_install(const Release& release, const UpdaterConfig& config, Installer& installer, const DownloadEvents& events,
                          const RequestOptions& options) {
    // Runs first so that a failing preflight costs no staging or download.
    installer.preflight();
    const auto staged = installer.stage();
    download(release, config, events, *staged, options);
    installer.install(*staged, release.feed.version);
}

}  // namespace korvane::updater
