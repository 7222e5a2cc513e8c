// The update client against a real HTTPS server on loopback, with real minisign signatures.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.hpp"
#include "updater/http_client.hpp"
#include "updater/install.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::updater {
namespace {

using namespace test;
using nlohmann::json;

// Keeps the events of one download as JSON so that a test can compare them. The callbacks from
// sink() capture `this`, so the object must stay in place until the download is over.
struct Recorded {
    std::vector<json> events;
    uint64_t received = 0;
    DownloadEvents sink() {
        return {[this](std::optional<uint64_t> n) { events.push_back(started_event(n)); },
                [this](uint64_t n) {
                    received += n;
                    // How many pieces a body arrives in varies from run to run. Only the first
                    // Progress of a run is stored, with 0 as its size, and the real byte counts
                    // add up in `received`.
                    if (events.empty() || events.back()["event"] != "Progress") events.push_back(progress_event(0));
                },
                [this] { events.push_back(finished_event()); }};
    }
    // The event kinds in order, runs of Progress folded into one.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e["event"]);
        return out;
    }
};

// Shares one HTTPS server, two key pairs and one signed artifact among the tests of the suite. A
// test registers the answers it needs under a file name, then runs check(), download() or
// download_and_install() against them.
class Client : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new HttpsServer();
        keys = new TempDir();
        ours = new KeyPair(make_key(keys->path(), "ours"));
        other = new KeyPair(make_key(keys->path(), "other"));
        std::string body;
        // The multiplier is odd, so the filler runs through all 256 byte values before it repeats.
        // The largest product, 199,935 * 7919, is about 1.58 billion and still fits an int. The
        // finished artifact is 200,000 bytes long, the size FailedDownloadsAreErrors expects in
        // its message.
        for (int i = 0; i < 200'000 - 64; ++i) body.push_back(static_cast<char>((i * 7919) % 256));
        artifact = new std::string(program_bytes(body));
        write_file(*keys / "artifact", *artifact);
        // sign() takes the file's path, so the artifact must have been written before this. Both
        // signatures name version 0.4.1 and differ only in the key.
        good_sig = new std::string(sign(*ours, *keys / "artifact", false, comment_for("0.4.1")));
        other_sig = new std::string(sign(*other, *keys / "artifact", false, comment_for("0.4.1")));
    }
    static void TearDownTestSuite() {
        // Frees in the reverse order of creation, so the key pairs go before the folder their
        // files were made in.
        delete other_sig;
        delete good_sig;
        delete artifact;
        delete other;
        delete ours;
        delete keys;
        delete server;
    }

    UpdaterConfig config(const std::string& endpoint_name = "feed") const {
        UpdaterConfig c;
        // The placeholders are left for the client to fill in. With the default name it asks for
        // "feed-linux-x86_64-0.4.0" on an x86_64 Linux machine.
        c.endpoint = "https://localhost:" + std::to_string(server->port()) + "/" + endpoint_name +
                     "-{{target}}-{{arch}}-{{current_version}}";
        c.current_version = "0.4.0";
        c.public_key = ours->pub_b64;
        c.extra_ca_file = server->ca().string();
        return c;
    }
    // The feed file the endpoint of config(name) asks for.
    void feed(const std::string& name, const std::string& status, const std::string& body) const {
        // The name is written out for linux, x86_64 and 0.4.0 and must equal what the client makes
        // of the endpoint in config(); a change to either needs the other changed too.
        server->answer(name + "-linux-x86_64-0.4.0", status,
                       {"Content-Type: application/json", "Content-Length: " + std::to_string(body.size())}, body);
    }
    // A download into a temporary file beside a program in a folder of its own, as the install
    // stages it; returns what was downloaded and verified there.
    std::vector<uint8_t> fetch(const Release& r, const UpdaterConfig& c, const DownloadEvents& events,
                               const RequestOptions& options = {}) const {
        TempDir dir;
        auto staged = StagedFile::beside(dir / "korvane-fraktionen-app");
        download(r, c, events, *staged, options);
        // The bytes are copied into the result before the locals are destroyed, because the span
        // is valid only while the staged file lives. That file is then removed before its folder.
        const auto contents = staged->contents();
        return {contents.begin(), contents.end()};
    }
    Release release(const std::string& file, const std::string& signature) const {
        Release r;
        // download() compares the signature's trusted comment with this version, so signatures
        // meant to pass are made with comment_for("0.4.1").
        r.feed.version = "0.4.1";
        r.url = server->url(file);
        r.signature = signature;
        return r;
    }
    void artifact_answer(const std::string& name, bool with_length = true) const {
        std::vector<std::string> headers{"Content-Type: application/octet-stream"};
        // Without this header the client cannot know the size in advance, which is what the
        // streaming cases need.
        if (with_length) headers.push_back("Content-Length: " + std::to_string(artifact->size()));
        server->answer(name, "200 OK", headers, *artifact);
    }
    std::string check_error(const UpdaterConfig& c, std::vector<std::string>* log = nullptr) const {
        CheckOptions o;
        if (log) o.log = [log](std::string_view l) { log->emplace_back(l); };
        // Only UpdateError is turned into text; an exception of an unrelated type escapes and
        // fails the test. A check that succeeds gives "(no error)", which matches none of the
        // expected messages.
        try {
            check(c, o);
        } catch (const UpdateError& e) {
            return e.what();
        }
        return "(no error)";
    }

    static inline HttpsServer* server = nullptr;
    static inline TempDir* keys = nullptr;
    static inline KeyPair* ours = nullptr;
    static inline KeyPair* other = nullptr;
    static inline std::string* artifact = nullptr;
    static inline std::string* good_sig = nullptr;
    static inline std::string* other_sig = nullptr;
};

TEST_F(Client, NoContentMeansNoUpdate) {
    server->answer("feed-linux-x86_64-0.4.0", "204 No Content", {}, "");
    EXPECT_FALSE(check(config()));
}

TEST_F(Client, SameOrOlderVersionIsNoUpdate) {
    // The same version, the same with build metadata, an older one, and a pre-release of the
    // current one. In semantic versioning build metadata does not count for the order, and
    // 0.4.0-rc.2 comes before 0.4.0.
    for (const char* v : {"0.4.0", "0.4.0+rebuild", "0.3.9", "0.4.0-rc.2"}) {
        feed("feed", "200 OK", json{{"version", v}, {"url", "https://h/a"}, {"signature", "c2ln"}}.dump());
        EXPECT_FALSE(check(config())) << v;
    }
}

TEST_F(Client, NewerVersionGivesTheUpdateRecord) {
    const json body = {{"version", "0.4.1"},
                       {"notes", "Fehlerbehebungen"},
                       {"pub_date", "2025-06-01T12:00:00Z"},
                       {"platforms", {{"linux-x86_64", {{"url", server->url("artifact")}, {"signature", *good_sig}}}}}};
    feed("feed", "200 OK", body.dump());
    auto r = check(config());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->url, server->url("artifact"));
    const json record = update_record(*r, config(), 7);
    // rawJson must hold the whole feed body, including the platforms object, while `version` and
    // `currentVersion` come from the feed and the configuration. The rid is the 7 passed in.
    EXPECT_EQ(record, (json{{"rid", 7},
                            {"currentVersion", "0.4.0"},
                            {"version", "0.4.1"},
                            {"date", "2025-06-01T12:00:00Z"},
                            {"body", "Fehlerbehebungen"},
                            {"rawJson", body}}));
}

// Two kinds of failure are told apart. An answer with a bad status, or one that cannot be read as
// a release, gives the general kNoValidRelease and puts the reason in the log. A release that was
// read but cannot be used gives its own reason as the error and logs nothing.
TEST_F(Client, BadAnswersFailTheCheckAndAreLogged) {
    struct Case {
        const char* name;
        std::string status;
        std::string body;
        std::string error;
        std::string log;
    } cases[] = {
        {"server error", "500 Internal Server Error", R"({"error":"kaputt"})", std::string(kNoValidRelease),
         "update endpoint did not respond with a successful status code (500)"},
        {"not found", "404 Not Found", "", std::string(kNoValidRelease),
         "update endpoint did not respond with a successful status code (404)"},
        {"not JSON", "200 OK", "<html>Wartung</html>", std::string(kNoValidRelease), "failed to deserialize update response: "},
        {"no version", "200 OK", R"({"url":"https://h/a","signature":"s"})", std::string(kNoValidRelease),
         "failed to deserialize update response: missing field `version`"},
        {"no url", "200 OK", R"({"version":"0.5.0","signature":"s"})", "the `url` field was not set on the updater response", ""},
        {"bad pub_date", "200 OK", R"({"version":"0.5.0","pub_date":"gestern","url":"https://h/a","signature":"s"})",
         "invalid value for `pub_date`: expected a date-time like 2025-06-01T12:00:00Z", ""},
        {"other platform only", "200 OK",
         R"({"version":"0.5.0","platforms":{"windows-x86_64":{"url":"https://h/a","signature":"s"}}})",
         "the platform `linux-x86_64-bin` or `linux-x86_64` was not found in the response `platforms` object", ""},
    };
    for (const auto& c : cases) {
        feed("feed", c.status, c.body);
        std::vector<std::string> log;
        EXPECT_EQ(check_error(config(), &log), c.error) << c.name;
        if (c.log.empty()) {
            EXPECT_TRUE(log.empty()) << c.name;
        } else {
            ASSERT_EQ(log.size(), 1u) << c.name;
            // Compares just the start, because for text that is not JSON the parser's own message
            // follows.
            EXPECT_EQ(log[0].substr(0, c.log.size()), c.log) << c.name;
        }
    }
}

TEST_F(Client, PlainHttpEndpointFailsEveryCheck) {
    UpdaterConfig c = config();
    // Covers a lower-case and an upper-case scheme, percent-encoded placeholders and an address
    // without a scheme. Loopback hosts get no exception.
    for (const char* endpoint : {"http://localhost:7443/app/update/{{target}}/{{arch}}/{{current_version}}",
                                 "HTTP://127.0.0.1/app/update/%7B%7Btarget%7D%7D", "localhost:7443/feed"}) {
        c.endpoint = endpoint;
        EXPECT_EQ(check_error(c), kInsecureEndpoint) << endpoint;
    }
}

TEST_F(Client, HugeFeedIsRefused) {
    // 2 << 20 is 2,097,152 characters of notes, twice the accepted 1,048,576, in a feed that is
    // otherwise well formed, so size is the only ground for refusal.
    std::string body =
        R"({"version":"0.5.0","notes":")" + std::string(2 << 20, 'x') + R"(","url":"https://h/a","signature":"s"})";
    feed("feed", "200 OK", body);
    EXPECT_EQ(check_error(config()), "the answer is larger than the 1048576 bytes accepted");
    // Without an announced length the limit holds as well.
    server->answer("feed-linux-x86_64-0.4.0", "200 OK", {"Content-Type: application/json"}, body);
    EXPECT_EQ(check_error(config()), "the answer is larger than the 1048576 bytes accepted");
}

TEST_F(Client, DevelopmentCaIsNeededAndTrustedForLoopback) {
    server->answer("feed-linux-x86_64-0.4.0", "204 No Content", {}, "");
    UpdaterConfig c = config();
    c.extra_ca_file.clear();
    // Looks for one word only, since the rest of the message is not fixed here. The 204 registered
    // above would otherwise end the check without an error.
    EXPECT_NE(check_error(c).find("failed"), std::string::npos) << "an unknown CA is not trusted";
    c.extra_ca_file = (keys->path() / "missing-ca.pem").string();
    EXPECT_NE(check_error(c).find("failed"), std::string::npos);
    c = config();
    c.endpoint = server->url("feed-{{target}}-{{arch}}-{{current_version}}", "127.0.0.1");
    EXPECT_FALSE(check(c));
}

TEST_F(Client, DownloadWithLengthReportsProgressToTheFullSize) {
    artifact_answer("artifact");
    Recorded rec;
    auto bytes = fetch(release("artifact", *good_sig), config(), rec.sink());
    EXPECT_EQ(bytes, bytes_of(*artifact));
    EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"Started", "Progress", "Finished"}));
    EXPECT_EQ(rec.events[0], (json{{"event", "Started"}, {"data", {{"contentLength", artifact->size()}}}}));
    // The sum of the piece sizes passed to the progress callback, so a piece lost or counted twice
    // would show here.
    EXPECT_EQ(rec.received, artifact->size());
}

// The staged file is verified where it lies: read in pieces for a hashed signature, whole for a
// legacy one; either way a signature of other bytes fails.
TEST_F(Client, TheStagedFileIsVerifiedWithEitherSignatureKind) {
    artifact_answer("artifact");
    const std::string legacy = sign(*ours, *keys / "artifact", true, comment_for("0.4.1"));
    Recorded rec;
    EXPECT_EQ(fetch(release("artifact", legacy), config(), rec.sink()), bytes_of(*artifact));
    // One byte longer than what the server sends. Key and trusted comment are right, so the
    // content alone can make the signature fail, for the hashed and the legacy kind.
    write_file(*keys / "other", *artifact + "x");
    for (bool legacy_kind : {false, true}) {
        const std::string other_bytes = sign(*ours, *keys / "other", legacy_kind, comment_for("0.4.1"));
        Recorded r;
        EXPECT_THROW(fetch(release("artifact", other_bytes), config(), r.sink()), SignatureError) << legacy_kind;
    }
}

TEST_F(Client, DownloadWithoutLengthStartsWithNull) {
    artifact_answer("artifact-stream", false);
    Recorded rec;
    auto bytes = fetch(release("artifact-stream", *good_sig), config(), rec.sink());
    EXPECT_EQ(bytes.size(), artifact->size());
    // An unknown size must appear as an explicit null, not as 0 or a missing field.
    EXPECT_EQ(rec.events[0], (json{{"event", "Started"}, {"data", {{"contentLength", nullptr}}}}));
    EXPECT_EQ(rec.kinds().back(), "Finished");
    EXPECT_EQ(rec.received, artifact->size());
}

TEST_F(Client, FollowsHttpsRedirectsOnlyAndStartsOnTheFinalAnswer) {
    artifact_answer("artifact");
    // Were the redirect answer itself reported, a second Started would appear in the kinds checked
    // below.
    server->answer("moved", "302 Found", {"Location: " + server->url("artifact"), "Content-Length: 0"}, "");
    Recorded rec;
    EXPECT_EQ(fetch(release("moved", *good_sig), config(), rec.sink()).size(), artifact->size());
    EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"Started", "Progress", "Finished"}));

    // The same host, port and file as the allowed target, so only the scheme can be the cause of
    // the refusal.
    const std::string plain = "http://localhost:" + std::to_string(server->port()) + "/artifact";
    server->answer("to-http", "301 Moved Permanently", {"Location: " + plain, "Content-Length: 0"}, "");
    Recorded rec2;
    try {
        fetch(release("to-http", *good_sig), config(), rec2.sink());
        ADD_FAILURE() << "followed a redirect to http";
    } catch (const UpdateError& e) {
        EXPECT_EQ(std::string(e.what()), "the server redirected to an address that is not https: " + plain);
    }
    // The refusal comes before Started, so a listener sees no download begin.
    EXPECT_TRUE(rec2.events.empty());
}

TEST_F(Client, FailedDownloadsAreErrors) {
    // Announces 200,000 bytes but sends 1000, so the connection ends with 199,000 still owed.
    server->answer("truncated", "200 OK", {"Content-Length: " + std::to_string(artifact->size())}, artifact->substr(0, 1000));
    server->answer("missing", "404 Not Found", {"Content-Length: 2"}, "{}");
    artifact_answer("artifact-stream", false);
    struct Case {
        const char* name;
        std::string file;
        // A value of 0 does not refuse the body: the truncated case still receives its 1000 bytes.
        uint64_t max_bytes;
        std::string error;
        std::vector<std::string> kinds;
    } cases[] = {
        {"truncated", "truncated", 0, "the download ended early: got 1000 of 200000 bytes", {"Started", "Progress"}},
        {"not found", "missing", 0, "the download failed with status 404", {}},
        {"over the limit, announced", "artifact", 100'000, "the answer is larger than the 100000 bytes accepted", {}},
        {"over the limit, streamed",
         "artifact-stream",
         100'000,
         "the answer is larger than the 100000 bytes accepted",
         {"Started", "Progress"}},
    };
    artifact_answer("artifact");
    // With an announced length the limit is applied before Started, so no event arrives. A
    // streamed body has to be counted as it comes, so Started and Progress are seen before the
    // failure. Finished appears in none of these cases.
    for (const auto& c : cases) {
        Recorded rec;
        RequestOptions o;
        o.max_bytes = c.max_bytes;
        try {
            fetch(release(c.file, *good_sig), config(), rec.sink(), o);
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const UpdateError& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.name << ": " << e.what();
        }
        EXPECT_EQ(rec.kinds(), c.kinds) << c.name;
    }
}

TEST_F(Client, InstallReplacesTheProgramOnlyWithAVerifiedArtifact) {
    artifact_answer("artifact");
    TempDir prefix;
    const fs::path target = prefix / "korvane-fraktionen-app";
    write_file(target, "version 0.4.0");
    fs::permissions(target, fs::perms(0755));
    ExecutableReplacer installer(target);

    struct Bad {
        const char* name;
        std::string signature;
    } bad[] = {{"other key", *other_sig}, {"not Base64", "@@@"}, {"truncated", good_sig->substr(0, 120)}};
    // Covers a valid signature by another key, text that is not Base64, and a signature file cut
    // off after 120 characters. The same installer is used again below, so a failed attempt must
    // not spoil a later one.
    for (const auto& b : bad) {
        Recorded rec;
        EXPECT_ANY_THROW(download_and_install(release("artifact", b.signature), config(), installer, rec.sink())) << b.name;
        EXPECT_EQ(read_file(target), "version 0.4.0") << b.name;
        // The single entry is the program itself; a second one would be a staged file left behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(prefix.path()), fs::directory_iterator{}), 1) << b.name;
    }

    Recorded rec;
    download_and_install(release("artifact", *good_sig), config(), installer, rec.sink());
    EXPECT_EQ(read_file(target), *artifact);
    // A staged file starts with mode 0600, so this fails if the step that makes it executable is
    // dropped.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));
    EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"Started", "Progress", "Finished"}));
}

// The signatures here are made with the right key over the right bytes, so the trusted comment
// alone decides. It must match the expected description exactly, which is why a correct one with "
// extra" appended is refused as well.
TEST_F(Client, TheSignatureMustBeForThisVersionAndPlatform) {
    artifact_answer("artifact");
    // Taken from the build so that the cases hold on other processors; the "another processor"
    // case picks whichever of two names is not this one.
    const std::string arch(build_arch());
    const struct {
        const char* name;
        std::string comment;
    } cases[] = {
        {"an older release", release_comment("korvane-fraktionen-app", "0.3.0", "linux", arch)},
        {"another system", release_comment("korvane-fraktionen-app", "0.4.1", "windows", arch)},
        {"another processor",
         release_comment("korvane-fraktionen-app", "0.4.1", "linux", arch == "aarch64" ? "x86_64" : "aarch64")},
        {"another program", release_comment("korvane-werkzeug", "0.4.1", "linux", arch)},
        {"no description", "korvane test"},
        {"more than the description", comment_for("0.4.1") + " extra"},
    };
    for (const auto& c : cases) {
        const std::string signature = sign(*ours, *keys / "artifact", false, c.comment);
        Recorded rec;
        try {
            fetch(release("artifact", signature), config(), rec.sink());
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const SignatureError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the update's signature is for `" + c.comment + "`, not for `" + comment_for("0.4.1") + "`")
                << c.name;
        }
    }
    // The feed's version is what the signature must name, with a leading "v" or not.
    const json body = {{"version", "v0.4.1"},
                       {"platforms", {{"linux-" + arch, {{"url", server->url("artifact")}, {"signature", *good_sig}}}}}};
    // Registered directly and not through feed(), which writes x86_64 into the name, while this
    // test uses the processor it was built for.
    server->answer("tagged-linux-" + arch + "-0.4.0", "200 OK",
                   {"Content-Type: application/json", "Content-Length: " + std::to_string(body.dump().size())}, body.dump());
    auto found = check(config("tagged"));
    ASSERT_TRUE(found);
    Recorded rec;
    EXPECT_EQ(fetch(*found, config("tagged"), rec.sink()).size(), artifact->size());
}

// A host that sends a response whose body never ends, a trickle, through a named pipe the test
// server reads as the file it serves. The server passes the file on in blocks of 16 KiB, so the
// trickle is one block a second.
class Trickle {
public:
    Trickle(const HttpsServer& server, const std::string& name) : pipe_(server.docroot() / name) {
        // Applies to the whole test process. When the server closes its end of the pipe, write()
        // then returns an error that ends the loop, where the signal would end the process.
        std::signal(SIGPIPE, SIG_IGN);
        if (::mkfifo(pipe_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        writer_ = std::thread([this] {
            int fd = -1;
            while (!stop_ && fd < 0) {
                // Opening a pipe for writing without blocking fails until a reader has it open,
                // hence the retry every 20 ms. A blocking open could wait for a reader that does
                // not come, and the destructor's join() with it.
                fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (fd < 0) return;
            std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n";
            // The headers are padded with body bytes to one full block, so the server has a
            // complete 16 KiB to pass on at once and the download can start.
            block.resize(kBlock, 'x');
            // The pipe is still non-blocking here, so a full pipe gives a short or failed write,
            // and that ends the loop like a closed one.
            while (!stop_ && ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size())) {
                block.assign(kBlock, 'x');
                // One second in ten short sleeps, so that the destructor waits about 100 ms for
                // the thread and not a full second.
                for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
        });
    }
    ~Trickle() {
        // Must come before join(), because the writer's loops end on this flag. The pipe is
        // unlinked last, when the thread no longer uses it.
        stop_ = true;
        writer_.join();
        ::unlink(pipe_.c_str());
    }

    static constexpr size_t kBlock = 16 * 1024;

private:
    fs::path pipe_;
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// Neither a host that trickles nor one that never finishes holds an install: the download fails
// with the reason, and nothing is left beside the program.
TEST_F(Client, ADownloadThatTricklesOrOverrunsItsDeadlineFails) {
    const struct {
        const char* name;
        RequestOptions options;
        std::string error;
    } cases[] = {
        {"too slow",
         [] {
             RequestOptions o;
             // Needs 200,000 bytes within 2 s. The trickle gives 16,384 a second, so about three
             // blocks, or 49,152 bytes, have come by then.
             o.pace = {.min_bytes_per_second = 100'000, .window_ms = 2000};
             return o;
         }(),
         "the download is too slow: less than 100000 bytes a second for 2 s"},
        {"past the deadline",
         [] {
             RequestOptions o;
             // Ends the transfer after 1.5 s, though the announced 100,000,000 bytes would take
             // well over an hour at this pace.
             o.timeout_ms = 1500;
             return o;
         }(),
         "timed out"},
    };
    for (const auto& c : cases) {
        // A new pipe and writer for each case; the destructor removes the pipe, so the same name
        // is free again for the next one.
        Trickle trickle(*server, "trickle");
        TempDir dir;
        const fs::path target = dir / "korvane-fraktionen-app";
        write_file(target, "old program");
        fs::permissions(target, fs::perms(0755));
        ExecutableReplacer installer(target);
        Recorded rec;
        try {
            download_and_install(release("trickle", *good_sig), config(), installer, rec.sink(), c.options);
            ADD_FAILURE() << c.name << ": installed";
        } catch (const UpdateError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.name << ": " << e.what();
        }
        // No Finished, since the body was never complete.
        EXPECT_EQ(rec.kinds(), (std::vector<std::string>{"Started", "Progress"})) << c.name;
        EXPECT_EQ(read_file(target), "old program") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1) << c.name;
    }
}

// With 1000 bytes a second over 2000 ms, a window needs 2000 bytes. In the stall case the window
// at 3000 ms starts at the 1000 ms sample, and 9000 - 9000 = 0 bytes is too few. In the last case
// the sample at 0 still starts the window at 2500 ms, so 8001 bytes are held against 2500 and
// pass.
TEST(Pace, AWholeWindowBelowTheMinimumFails) {
    struct Case {
        const char* name;
        std::vector<std::pair<int64_t, uint64_t>> samples;  // (ms, bytes so far)
        bool fails;
    } cases[] = {
        {"fast", {{0, 0}, {1000, 5000}, {2000, 10000}, {3000, 15000}}, false},
        {"slow but not a whole window yet", {{0, 0}, {1000, 2}, {1900, 4}}, false},
        {"a trickle", {{0, 0}, {1000, 2}, {2000, 4}}, true},
        {"a stall after a fast start", {{0, 0}, {1000, 9000}, {2000, 9000}, {3000, 9000}}, true},
        {"a slow start that speeds up in time", {{0, 0}, {1000, 10}, {1500, 3000}, {2000, 3000}}, false},
        {"fast, then slow for less than a window", {{0, 0}, {1000, 4000}, {2000, 8000}, {2500, 8001}}, false},
    };
    for (const auto& c : cases) {
        PaceGuard guard({.min_bytes_per_second = 1000, .window_ms = 2000});
        bool failed = false;
        // A failure at any sample counts, and after the first one the guard is not asked again.
        for (auto [at, bytes] : c.samples) failed = failed || guard.observe(at, bytes).has_value();
        EXPECT_EQ(failed, c.fails) << c.name;
    }
    // Default limits have a minimum of 0, so observe() returns before it stores a sample, even
    // across a gap of 100 seconds without data.
    PaceGuard none({});
    EXPECT_FALSE(none.observe(0, 0) || none.observe(100'000, 0)) << "no minimum, no failure";
}

TEST_F(Client, CancelStopsADownload) {
    artifact_answer("artifact");
    // Set before the request starts, so the result does not depend on how fast the download runs.
    // The options hold a pointer to it, so it has to outlive the request.
    std::atomic<bool> cancel{true};
    RequestOptions o;
    o.cancel = &cancel;
    Recorded rec;
    EXPECT_THROW(fetch(release("artifact", *good_sig), config(), rec.sink(), o), UpdateError);
}

TEST_F(Client, WithoutAUsableLibcurlEveryRequestFailsWithTheReason) {
    server->answer("ping", "200 OK", {"Content-Length: 2"}, "ok");
    RequestOptions o;
    o.extra_ca_file = server->ca().string();
    struct Case {
        std::string soname;
        std::string error;  // empty: the request succeeds
    } cases[] = {
        {"libcurl-korvane-absent.so.4", "the network library libcurl-korvane-absent.so.4 could not be loaded: "},
        // A library that is there but is not libcurl.
        {"libc.so.6", "the network library libc.so.6 lacks curl_version_info, curl_global_init, curl_easy_init"},
        // The same request through the real library: the failures above are the library's alone.
        {kCurlSoname, ""},
    };
    for (const auto& c : cases) {
        // Outside the try block on purpose of the check: opening must not throw even for a library
        // that does not exist. The failure is kept in the object and reported by https_get().
        const auto library = open_curl_library(c.soname);
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failure stays; it never crashes later on
            try {
                const HttpResponse r = https_get(*library, server->url("ping"), o);
                // Reached only when the request succeeded, so it fails for the cases that expect
                // an error.
                EXPECT_EQ(c.error, "") << c.soname << " answered " << r.status;
                EXPECT_EQ(r.body, "ok") << c.soname;
            } catch (const UpdateError& e) {
                EXPECT_EQ(std::string(e.what()).substr(0, c.error.size()), c.error) << c.soname << ": " << e.what();
                // With an empty expected error the prefix comparison above passes for any message,
                // so this line is what catches a failure of the real library.
                EXPECT_NE(c.error, "") << c.soname << ": " << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace korvane::updater
