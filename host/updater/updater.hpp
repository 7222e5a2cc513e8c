#pragma once
// The update client: checking the feed, downloading, verifying and installing an update.
//
// Every function here blocks and is meant for a worker thread (a GTask): none touches the main
// loop. Callbacks run on the calling (worker) thread; whoever forwards them to the page marshals
// them to the main context.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "updater/feed.hpp"
#include "updater/http_client.hpp"
#include "updater/install.hpp"

namespace korvane::updater {

struct UpdaterConfig {
    std::string endpoint;         // URL template, e.g. "{origin}/app/update/{{target}}/{{arch}}/{{current_version}}"
    std::string current_version;  // this program's version
    std::string public_key;       // Base64 of the whole minisign public-key file
    std::string program = "korvane-fraktionen-app";  // the name releases are signed for
    std::string target = "linux";
    std::string arch = std::string(build_arch());  // the processor this program was built for
    // The installer kind recorded in the program. The Linux artifact is the bare executable, not
    // an AppImage or a distribution package, hence "bin".
    std::string installer_kind = "bin";
    std::string extra_ca_file;  // development CA, trusted for loopback hosts only
};

// The configuration compiled into this build (see korvane_updater_settings in CMakeLists.txt).
UpdaterConfig build_config(std::string_view current_version);

// Text of an http endpoint's failure; every check fails with it.
inline constexpr std::string_view kInsecureEndpoint = "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

using LogFn = std::function<void(std::string_view line)>;

struct CheckOptions {
    RequestOptions request;  // headers, timeout; extra_ca_file is taken from the config
    LogFn log;               // lines that explain a failed check (status, deserialisation)
};

// Asks the feed. Nothing when no newer version is offered (204, same or older version); the
// release (this platform's entry) when one is. Throws UpdateError with the texts the page sees.
std::optional<Release> check(const UpdaterConfig& config, const CheckOptions& options = {});

// The update record for the page: {rid, currentVersion, version, date, body, rawJson}.
nlohmann::json update_record(const Release& release, const UpdaterConfig& config, uint32_t rid);

struct DownloadEvents {
    std::function<void(std::optional<uint64_t> content_length)> started;
    std::function<void(uint64_t chunk_length)> progress;
    std::function<void()> finished;
};

// The page's channel messages for the three events.
nlohmann::json started_event(std::optional<uint64_t> content_length);
nlohmann::json progress_event(uint64_t chunk_length);
nlohmann::json finished_event();

// Largest artifact accepted.
inline constexpr uint64_t kMaxArtifactBytes = 512ull << 20;

// How long a download may take in all, and the pace it must keep (on average over every
// window): a host that sends a trickle fails the install within a minute instead of holding the
// update overlay. A page's `timeout` can only shorten the deadline.
inline constexpr long kDownloadDeadlineMs = 10 * 60 * 1000;
inline constexpr PaceLimits kDownloadPace{.min_bytes_per_second = 4096, .window_ms = 20'000};

// The trusted comment that a release's signature must carry: it binds the signed file to the
// program, the version the feed offers and the platform, so that an old or foreign signed file
// cannot be served as this platform's new version. scripts/release-artifact signs with it.
std::string release_comment(std::string_view program, std::string_view version, std::string_view target, std::string_view arch);

// Downloads the release's artifact into `into`, reporting Started / Progress / Finished, and
// verifies it there: its signature with the configured public key and its trusted comment against
// release_comment() for the feed's version and this platform. No more than a buffer of the bytes
// is ever held in memory. Throws UpdateError or SignatureError; `into` is then not to be used.
void download(const Release& release, const UpdaterConfig& config, const DownloadEvents& events, StagedFile& into,
              const RequestOptions& options = {});

// preflight, download, verify, install. On any failure nothing is installed and the error is
// thrown. Returns when installed (Linux); the caller then answers null and the page restarts.
void download_and_install(const Release& release, const UpdaterConfig& config, Installer& installer, const DownloadEvents& events,
                          const RequestOptions& options = {});

}  // namespace korvane::updater
