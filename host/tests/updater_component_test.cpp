// The update client behind the command bridge, against a real HTTPS server on loopback: the check
// and the install run off the main thread and settle on the main context; the channel messages
// arrive in order and before the answer; the update stays host-side behind its resource id; bad
// ids, a second install and a foreign signature are refused without touching the program.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/context.hpp"
#include "bridge/dispatcher.hpp"
#include "components/services.hpp"
#include "components/updater_component.hpp"
#include "fake_platform.hpp"
#include "updater/tests/support.hpp"

namespace korvane {
namespace {

using bridge::json;
using namespace updater::test;

// The dispatcher is built with this key and send() puts the same one into each message.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// The outcome of one command, written by the dispatcher's callback. While `done` is false the
// other fields mean nothing; when `ok` is false, `text` holds the error.
struct Answer {
    bool done = false;
    bool ok = false;
    std::string text;
    // How many channel messages the window had received when the answer came. If it equals the
    // final count, no message arrived after the answer.
    size_t delivered_at_settle = 0;
};

// The server, the keys and the artifact are made once for the suite and only read by the tests;
// window, dispatcher, resources and target file are new for each test. A test calls start() first,
// because that installs the updater's commands, and then uses call(), or send() and wait() when it
// has to look at the state in between.
class UpdaterComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new HttpsServer();
        keys = new TempDir();
        ours = new KeyPair(make_key(keys->path(), "ours"));
        other = new KeyPair(make_key(keys->path(), "other"));
        std::string body;
        // A fixed pattern that repeats every 251 bytes, large enough for the download to be worth
        // reporting in pieces. The product stays below 9.3 million, well within an int.
        for (int i = 0; i < 300'000; ++i) body.push_back(static_cast<char>((i * 31) % 251));
        artifact = new std::string(program_bytes(body));
        write_file(*keys / "artifact", *artifact);
        server->answer("artifact", "200 OK",
                       {"Content-Type: application/octet-stream", "Content-Length: " + std::to_string(artifact->size())},
                       *artifact);
        // Both feeds offer the same artifact and version. They differ only in the signing key, and
        // start() configures `ours` as the trusted one, so "foreign" has a well-formed signature
        // from the wrong key.
        feed("good", sign(*ours, *keys / "artifact", false, comment_for("0.5.0")));
        feed("foreign", sign(*other, *keys / "artifact", false, comment_for("0.5.0")));
    }
    // Frees in the reverse order of creation.
    static void TearDownTestSuite() {
        delete artifact;
        delete other;
        delete ours;
        delete keys;
        delete server;
    }
    static void feed(const std::string& name, const std::string& signature) {
        const json body = {{"version", "0.5.0"},
                           {"pub_date", "2025-06-01T12:00:00Z"},
                           {"platforms", {{"linux-x86_64", {{"url", server->url("artifact")}, {"signature", signature}}}}}};
        const std::string text = body.dump();
        // This path must equal what the endpoint template in start() expands to:
        // "good-{{target}}-{{arch}}-{{current_version}}" becomes "good-linux-x86_64-0.4.0". The
        // version comes from config::kIdentity, so a new program version there needs a change here
        // too.
        server->answer(name + "-linux-x86_64-0.4.0", "200 OK",
                       {"Content-Type: application/json", "Content-Length: " + std::to_string(text.size())}, text);
    }

    void SetUp() override {
        ctx.identity = config::kIdentity;
        ctx.permissions = &config::kPermissions;
        main = static_cast<testing::FakeWindow*>(&backend.create_window(config::kMainWindow, {}));
        target = prefix / "korvane-fraktionen-app";
        // The text marks the untouched program: the refusal tests compare it to show that nothing
        // was replaced.
        write_file(target, "version 0.4.0");
        fs::permissions(target, fs::perms(0755));
    }

    void start(const std::string& endpoint_name) {
        components::UpdaterSetup setup;
        setup.config = [this, endpoint_name](const app::AppContext& c) {
            updater::UpdaterConfig config;
            config.endpoint = endpoint_name.starts_with("http://")
                                  ? endpoint_name
                                  : "https://localhost:" + std::to_string(server->port()) + "/" + endpoint_name +
                                        "-{{target}}-{{arch}}-{{current_version}}";
            config.current_version = std::string(c.identity.version);
            config.public_key = ours->pub_b64;
            // The loopback server's certificate comes from the test's own authority, which the
            // system's list does not hold.
            config.extra_ca_file = server->ca().string();
            return config;
        };
        // Reads `target` when the installer is made, not when start() is called, so a test that
        // moves the target should do so before its first command.
        setup.installer = [this] { return std::make_shared<updater::ExecutableReplacer>(target); };
        component = components::make_updater_component(std::move(setup));
        component->install(services);
    }

    // Dispatches on the main thread and returns at once; `answer` fills in later.
    void send(Answer& answer, const std::string& cmd, const json& args = json::object()) {
        const json message = {{"cmd", cmd}, {"args", args}, {"key", kKey}};
        // The callback keeps a reference to `answer`, so the caller's Answer must live until the
        // command has settled.
        dispatcher.dispatch(bridge::Caller{main, "main", "app://localhost"}, message.dump(),
                            [this, &answer](bool ok, std::string text) {
                                EXPECT_FALSE(answer.done) << "settled twice";
                                answer = {true, ok, std::move(text), main->delivered.size()};
                            });
    }
    // Runs the main context until the answer is in.
    static void wait(const Answer& answer) {
        // Iterates without blocking and sleeps a millisecond between rounds, so the 30 second
        // limit holds even when no event arrives. The assertion leaves only this function; the
        // caller goes on with an unsettled answer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!answer.done && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
        ASSERT_TRUE(answer.done) << "never settled";
    }
    Answer call(const std::string& cmd, const json& args = json::object()) {
        Answer answer;
        send(answer, cmd, args);
        wait(answer);
        return answer;
    }

    static inline HttpsServer* server = nullptr;
    static inline TempDir* keys = nullptr;
    static inline KeyPair* ours = nullptr;
    static inline KeyPair* other = nullptr;
    static inline std::string* artifact = nullptr;

    testing::FakeBackend backend;
    app::AppContext ctx;
    bridge::Dispatcher dispatcher{config::kPermissions, kKey};
    bridge::EventHub events;
    bridge::ResourceTable resources;
    // Built from the members above, which therefore have to be declared first.
    components::Services services{backend, dispatcher, events, resources, ctx, {"korvane-fraktionen-app"}};
    // Declared after the services, so it is destroyed before them and before the dispatcher and
    // the resource table.
    std::unique_ptr<app::Component> component;
    testing::FakeWindow* main = nullptr;
    TempDir prefix;
    fs::path target;
};

TEST_F(UpdaterComponent, ChecksAndInstallsOffTheMainThreadWithOrderedEventsBeforeTheAnswer) {
    start("good");
    Answer checked;
    send(checked, "plugin:updater|check");
    // The main context has not run since send(), so an answer at this point could only have been
    // produced inside dispatch() itself.
    EXPECT_FALSE(checked.done) << "the check must not run on the main thread";
    wait(checked);
    ASSERT_TRUE(checked.ok) << checked.text;
    const json record = json::parse(checked.text);
    EXPECT_EQ(record["version"], "0.5.0");
    EXPECT_EQ(record["currentVersion"], "0.4.0");
    EXPECT_EQ(record["date"], "2025-06-01T12:00:00Z");
    // The feed has no notes, which shows as null rather than as a missing field or an empty text.
    EXPECT_EQ(record["body"], nullptr);
    EXPECT_EQ(record["rawJson"]["version"], "0.5.0");
    EXPECT_EQ(record["selfInstall"], true);
    const uint32_t rid = record["rid"];
    EXPECT_EQ(resources.size(), 1u);

    Answer installed, second;
    send(installed, "plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 7}}}});
    // Refused inside dispatch(), without a turn of the main context. Its channel is 8, so the loop
    // below, which expects 7 everywhere, also shows that the refused call sent nothing.
    send(second, "plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 8}}}});
    EXPECT_TRUE(second.done && !second.ok) << "a second install while one runs is refused";
    EXPECT_EQ(second.text, "an update is already being installed");
    wait(installed);
    ASSERT_TRUE(installed.ok) << installed.text;
    EXPECT_EQ(installed.text, "null");

    // Every message went to the calling page's channel, in order, before the promise settled.
    ASSERT_GE(main->delivered.size(), 3u);
    EXPECT_EQ(installed.delivered_at_settle, main->delivered.size());
    std::vector<json> messages;
    for (const auto& [channel, text] : main->delivered) {
        EXPECT_EQ(channel, 7u);
        messages.push_back(json::parse(text));
    }
    EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", artifact->size()}}}}));
    EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
    uint64_t received = 0;
    // Leaves out the first and last message, Started and Finished. The chunk lengths in between
    // are increments, not running totals, so their sum has to be the artifact's size.
    for (size_t i = 1; i + 1 < messages.size(); ++i) {
        ASSERT_EQ(messages[i]["event"], "Progress");
        received += messages[i]["data"]["chunkLength"].get<uint64_t>();
    }
    EXPECT_EQ(received, artifact->size());
    EXPECT_EQ(read_file(target), *artifact);
    // The new file keeps the mode SetUp() gave the old one; without the execute bits the updated
    // program could not start.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0755));

    // Closing the update frees it; its id is then unknown.
    EXPECT_TRUE(resources.close(rid));
    const Answer gone = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 9}}}});
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.text, "resource id " + std::to_string(rid) + " is not an update");
}

// A page that checks at every start, or again and again, holds one release: the newest.
TEST_F(UpdaterComponent, EachCheckReplacesTheReleaseTheLastOneLeft) {
    start("good");
    std::vector<uint32_t> rids;
    for (int i = 0; i < 5; ++i) {
        const Answer found = call("plugin:updater|check");
        ASSERT_TRUE(found.ok) << found.text;
        rids.push_back(json::parse(found.text)["rid"]);
        EXPECT_EQ(resources.size(), 1u) << "after check " << i + 1;
    }
    // The first id must stay unknown after its release was replaced, and must not be given to a
    // later one. Otherwise a page with an old id would install a release it had not been shown.
    const Answer stale = call("plugin:updater|download_and_install", {{"rid", rids.front()}, {"onEvent", {{"__channel", 1}}}});
    EXPECT_EQ(stale.text, "resource id " + std::to_string(rids.front()) + " is not an update");
    EXPECT_EQ(resources.owned_by(main), 1u) << "the release belongs to the page that asked";
    const Answer installed = call("plugin:updater|download_and_install", {{"rid", rids.back()}, {"onEvent", {{"__channel", 1}}}});
    EXPECT_TRUE(installed.ok) << installed.text;
}

TEST_F(UpdaterComponent, ProgressGoesOnlyToThePageThatAsked) {
    start("good");
    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.text;
    Answer installed;
    send(installed, "plugin:updater|download_and_install",
         {{"rid", json::parse(found.text)["rid"]}, {"onEvent", {{"__channel", 1}}}});
    // The page reloads while the download runs: its successor may use the same channel numbers.
    main->page += 1;
    // The page number changed before the main context ran again, so the empty list below covers
    // the whole install. The install itself does not depend on the page and still finishes.
    wait(installed);
    EXPECT_TRUE(installed.ok) << installed.text;
    EXPECT_TRUE(main->delivered.empty()) << main->delivered.size() << " messages reached the new page";
    EXPECT_EQ(read_file(target), *artifact);
}

TEST_F(UpdaterComponent, RefusalsChangeNothingOnDisk) {
    {
        start("http://localhost:1/app/update/{{target}}/{{arch}}/{{current_version}}");
        // Asked twice, because the first refusal must not leave a state that changes the second
        // answer.
        for (int i = 0; i < 2; ++i) {
            const Answer a = call("plugin:updater|check");
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.text, updater::kInsecureEndpoint);
        }
    }
    start("foreign");
    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.text;
    const uint32_t rid = json::parse(found.text)["rid"];
    // A live id of another kind: images and updates share one table, so it is not enough that the
    // id exists.
    const uint32_t image = resources.add_image(std::make_shared<const platform::Image>());

    const struct {
        const char* name;
        json args;
        std::string error;
    } cases[] = {
        {"unknown id", {{"rid", 999}, {"onEvent", {{"__channel", 1}}}}, "resource id 999 is not an update"},
        {"an image's id",
         {{"rid", image}, {"onEvent", {{"__channel", 1}}}},
         "resource id " + std::to_string(image) + " is not an update"},
        {"no channel", {{"rid", rid}}, "invalid args `onEvent` for command `download_and_install`"},
        {"signed by another key", {{"rid", rid}, {"onEvent", {{"__channel", 1}}}}, "another key"},
    };
    // The same release id serves the last two cases and the call after the loop, so a refused or
    // failed install must not use it up.
    for (const auto& c : cases) {
        const Answer a = call("plugin:updater|download_and_install", c.args);
        EXPECT_FALSE(a.ok) << c.name;
        // Looks for a part of the text, since the signature case names only a piece of its
        // message.
        EXPECT_NE(a.text.find(c.error), std::string::npos) << c.name << ": " << a.text;
        EXPECT_EQ(read_file(target), "version 0.4.0") << c.name;
        // The program is the sole entry in its folder, so a count of 1 means that no partial
        // download or temporary file was left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(prefix.path()), fs::directory_iterator{}), 1) << c.name;
    }
    // After a failed install another one may start.
    const Answer again = call("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 2}}}});
    // Only the "already being installed" refusal is ruled out here; this feed is still signed by
    // the other key.
    EXPECT_EQ(again.text.find("already"), std::string::npos) << again.text;
}

TEST_F(UpdaterComponent, APackagedInstallSaysSoAtTheCheckAndIsNeverReplaced) {
    // The layout of a system package: <prefix>/bin/<program> and the package's marker in
    // <prefix>/share/<program>/. The folder is writable here (the tests may run as root, as a
    // package's postinst does), so only the marker can stop the install.
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/korvane-fraktionen-app");
    write_file(prefix / "share/korvane-fraktionen-app/package-managed", "");
    const fs::path packaged = prefix / "bin/korvane-fraktionen-app";
    write_file(packaged, "version 0.4.0");
    // Replaces the path from SetUp() before start(), so both the check and the install look at the
    // packaged program. Its marker is found from there: up from bin/ to the prefix, then share/
    // and the program's name.
    target = packaged;
    start("good");

    const Answer found = call("plugin:updater|check");
    ASSERT_TRUE(found.ok) << found.text;
    const json record = json::parse(found.text);
    EXPECT_EQ(record["version"], "0.5.0");
    // The check itself succeeds and reports the new version; only this field tells the page that
    // it cannot install it.
    EXPECT_EQ(record["selfInstall"], false);

    const Answer a = call("plugin:updater|download_and_install", {{"rid", record["rid"]}, {"onEvent", {{"__channel", 3}}}});
    EXPECT_FALSE(a.ok);
    // rfind with position 0 tests for a prefix, so the message may go on after the fixed text.
    EXPECT_EQ(a.text.rfind(updater::kPackageManaged, 0), 0u) << a.text;
    EXPECT_TRUE(main->delivered.empty()) << "nothing is downloaded for an install that cannot happen";
    EXPECT_EQ(read_file(packaged), "version 0.4.0");
    EXPECT_EQ(std::distance(fs::directory_iterator(prefix / "bin"), fs::directory_iterator{}), 1);
}

}  // namespace
}  // namespace korvane
