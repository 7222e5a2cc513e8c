// The command bridge's dispatch with the real permission set and components over a fake platform:
// every rejection text, the permission set by window label and by page origin, argument decoding,
// and the sound command's clamp rules.

#include <gtest/gtest.h>

#include <set>

#include "fake_host.hpp"

namespace korvane {
namespace {

using bridge::json;

// A page call puts this key directly in front of its JSON, with no separator.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
// The origin of the program's own pages. Other origins are refused commands that this one may use.
constexpr const char* kApp = "app://localhost";

// The outcome of one call. On success text is the result as JSON, so a string keeps its quotes; on
// failure it is the plain error message.
struct Answer {
    bool ok;
    std::string text;
    bool operator==(const Answer&) const = default;
};
// GoogleTest finds this through the argument's namespace and uses it to print both sides of a
// failed comparison.
std::ostream& operator<<(std::ostream& os, const Answer& a) { return os << (a.ok ? "ok " : "err ") << a.text; }

// GoogleTest builds a new fixture for each test, so windows, listeners, resource ids and the sound
// queue start afresh and no test sees what another left behind.
class Bridge : public ::testing::Test, protected testing::FakeHost {
protected:
    // The second argument is the label of the other window.
    Bridge() : FakeHost(kKey, "discord-auth") {}

    // Sends the text exactly as given, so a test can pass broken JSON. Without a window the call
    // comes from main.
    Answer raw(std::string_view message, testing::FakeWindow* from = nullptr, std::string origin = kApp) {
        from = from ? from : main;
        // A placeholder no command answers with, so a call that is never answered fails the
        // comparison with a readable text.
        Answer answer{false, "<never settled>"};
        int settled = 0;
        dispatcher.dispatch(bridge::Caller{from, from->label(), origin}, message, [&](bool ok, std::string text) {
            answer = {ok, std::move(text)};
            ++settled;
        });
        // The callback writes to locals of this function, so the answer has to arrive before
        // dispatch returns, and exactly once. An ASSERT cannot stand here because it returns
        // without a value.
        EXPECT_EQ(settled, 1) << message;
        return answer;
    }

    // Wraps a command in a well-formed message with the right key. The last parameters let a test
    // change one thing about the caller at a time: its window, its origin or its key.
    Answer call(const std::string& cmd, const json& args = json::object(), testing::FakeWindow* from = nullptr,
                std::string origin = kApp, std::string key = kKey) {
        json message = {{"cmd", cmd}, {"args", args}, {"key", key}};
        return raw(message.dump(), from, std::move(origin));
    }
};

TEST(OpenerScope, OnlyWebMailAndPhoneAddresses) {
    // The scheme name alone is not enough: "https:/x" has one slash too few and is refused. So are
    // local paths, the empty string and the program's own two schemes.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://localhost:1/", true},
        {"mailto:a@b.de", true},
        {"tel:+49301234", true},
        {"file:///etc/passwd", false},
        {"/etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:/x", false},
        {"ftp://host/x", false},
        {"", false},
        {"app://localhost/", false},
        {"korvane-fraktionen://x", false},
    };
    for (auto [url, allowed] : cases) EXPECT_EQ(config::opener_allows(url), allowed) << url;
}

TEST_F(Bridge, RejectionTextsOfEachStep) {
    // The calls run while this array is being built, in the order written and on one shared host;
    // the loop only compares. From main, minimize gets as far as the check of its label, while the
    // second window and a foreign origin are stopped at the permission set, so the permission
    // depends on the caller as well as on the command. A command the host does not have is "not
    // found", one it withholds is "not allowed by ACL".
    const std::pair<Answer, Answer> cases[] = {
        {call("plugin:app|version"), {true, "\"0.4.0\""}},
        {call("plugin:app|version", json::object(), nullptr, kApp, "wrong"), {false, "bridge call refused: invalid invoke key"}},
        {call("plugin:window|show", {{"label", "main"}}), {false, "Command plugin:window|show not allowed by ACL"}},
        {call("plugin:window|set_focus", {{"label", "main"}}), {false, "Command plugin:window|set_focus not allowed by ACL"}},
        {call("plugin:window|minimize", {{"label", "main"}}, other),
         {false, "Command plugin:window|minimize not allowed by ACL"}},
        {call("plugin:window|minimize", {{"label", "main"}}, nullptr, "http://127.0.0.1:9"),
         {false, "Command plugin:window|minimize not allowed by ACL"}},
        {call("play_notification_sound", json::object(), nullptr, "null"),
         {false, "Command play_notification_sound not allowed by ACL"}},
        {call("open_devtools"), {false, "Command open_devtools not found"}},
        {call("plugin:updater|download"), {false, "Command plugin:updater|download not found"}},
        {call("plugin:window|minimize"), {false, "invalid args `label` for command `minimize`: missing required key label"}},
        {call("plugin:window|minimize", {{"label", 7}}),
         {false, "invalid args `label` for command `minimize`: invalid type: integer `7`, expected a string"}},
        {call("plugin:app|version", {{"extra", true}}),
         {false, "invalid args `extra` for command `version`: unknown field `extra`"}},
        {call("plugin:window|set_size", {{"label", "main"}, {"value", {{"Logical", {{"width", "800"}, {"height", 600}}}}}}),
         {false,
          "invalid args `value` for command `set_size`: invalid type: map, expected {\"Logical\": {\"width\", \"height\"}} or "
          "{\"Physical\": {…}}"}},
        {call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}), {false, "Not allowed to open url file:///etc/passwd"}},
        {call("plugin:window|close", {{"label", "nope"}}), {false, "window `nope` not found"}},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST_F(Bridge, MalformedCallsAreRefusedAndChangeNothing) {
    // 200 arrays inside each other are valid JSON, so only the depth limit can refuse them.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // The messages also fix the order of the checks. One without a key fails on the key although
    // its command exists, and one with only a key fails on the command name. The last is one byte
    // over the limit and all spaces: it is refused for its size, not as a non-object, so the size
    // is checked before the text is parsed.
    const std::pair<std::string, std::string> cases[] = {
        {"", "bridge call refused: not a JSON object"},
        {"{\"cmd\":", "bridge call refused: not a JSON object"},
        {"[1,2]", "bridge call refused: not a JSON object"},
        {"{\"cmd\":\"plugin:app|version\"}", "bridge call refused: invalid invoke key"},
        {std::string("{\"key\":\"") + kKey + "\"}", "bridge call refused: no command name"},
        {std::string("{\"key\":\"") + kKey + "\",\"cmd\":\"plugin:app|version\",\"args\":[1]}",
         "bridge call refused: the arguments are not an object"},
        {std::string("{\"key\":\"") + kKey + "\",\"cmd\":\"plugin:event|emit\",\"args\":{\"event\":\"x\",\"payload\":" + deep +
             "}}",
         "bridge call refused: nested too deeply"},
        {std::string(bridge::kMaxCallBytes + 1, ' '), "bridge call refused: larger than 8 MiB"},
    };
    // Only the start of the message is printed, as the last one is over 8 MiB long.
    for (const auto& [message, want] : cases) EXPECT_EQ(raw(message), (Answer{false, want})) << message.substr(0, 80);
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->actions.empty());
}

TEST_F(Bridge, WindowCommandsActOnTheNamedWindow) {
    EXPECT_EQ(call("plugin:window|set_size", {{"label", "main"}, {"value", {{"Logical", {{"width", 800}, {"height", 600}}}}}}),
              (Answer{true, "null"}));
    // Expects the size the window ends up with, not an echo of the 800 by 600 just asked for. The
    // keys come out in alphabetical order, which matters because the answer is compared as text.
    EXPECT_EQ(call("plugin:window|inner_size", {{"label", "main"}}), (Answer{true, R"({"height":680,"width":1000})"}));
    main->scale = 2.0;
    // Physical pixels are divided by the scale, so at 2.0 a width of 3200 becomes 1600 logical
    // pixels, the unit the fake window keeps.
    call("plugin:window|set_size", {{"label", "main"}, {"value", {{"Physical", {{"width", 3200}, {"height", 1800}}}}}});
    EXPECT_EQ(main->size.width, 1600);
    EXPECT_EQ(call("plugin:window|get_all_windows"), (Answer{true, R"(["main","discord-auth"])"}));
    // The label argument picks the window acted on, not the caller: main closes the second window
    // here.
    call("plugin:window|close", {{"label", "discord-auth"}});
    EXPECT_EQ(other->actions, std::vector<std::string>{"close"});
    call("plugin:window|request_user_attention", {{"label", "main"}, {"value", {{"type", "Informational"}}}});
    EXPECT_EQ(main->attention, platform::Attention::Informational);
    // A null value withdraws the request made just before.
    call("plugin:window|request_user_attention", {{"label", "main"}, {"value", nullptr}});
    EXPECT_FALSE(main->attention.has_value());
}

TEST_F(Bridge, OverlayIconTakesAnImageResourceAndClearsWithoutOne) {
    // The answer is the number of a resource the host keeps; later calls pass it as rid or value.
    const Answer rid = call("plugin:image|from_bytes", {{"bytes", testing::png_header(1, 1)}});
    ASSERT_TRUE(rid.ok);
    EXPECT_EQ(call("plugin:image|size", {{"rid", std::stoi(rid.text)}}), (Answer{true, R"({"height":1,"width":1})"}));
    EXPECT_TRUE(call("plugin:window|set_overlay_icon", {{"label", "main"}, {"value", std::stoi(rid.text)}}).ok);
    ASSERT_TRUE(main->badge);
    // 0x89 is the first byte of a PNG file, which ties the badge to the bytes handed to
    // from_bytes.
    EXPECT_EQ(main->badge->rgba[0], 0x89);
    // No resource has this id. The call has to fail before it touches the badge set above.
    EXPECT_EQ(call("plugin:window|set_overlay_icon", {{"label", "main"}, {"value", 999}}),
              (Answer{false, "resource id 999 is not an image"}));
    EXPECT_TRUE(main->badge) << "a rejected call leaves the badge";
    EXPECT_TRUE(call("plugin:window|set_overlay_icon", {{"label", "main"}}).ok);
    EXPECT_FALSE(main->badge);
    EXPECT_TRUE(call("plugin:window|set_overlay_icon", {{"label", "main"}}).ok) << "clearing twice is fine";
    // 256 is one more than a byte can hold. The message names the offending element, not the whole
    // array.
    EXPECT_EQ(call("plugin:image|from_bytes", {{"bytes", {1, 256}}}),
              (Answer{false, "invalid args `bytes` for command `from_bytes`: invalid value: integer `256`, expected u8"}));
}

TEST_F(Bridge, EventsReachListenersInOrderUntilUnlistenOrThePageGoes) {
    // Two numbers are in play: the page chooses the channel, 4, on which events are delivered, and
    // the host answers with a listener id, which each event carries and unlisten needs.
    const Answer id = call("plugin:event|listen",
                           {{"event", "deep-link-received"}, {"target", {{"kind", "Any"}}}, {"handler", {{"__channel", 4}}}});
    ASSERT_TRUE(id.ok);
    for (int i = 0; i < 3; ++i) events.emit("deep-link-received", json("korvane-fraktionen://" + std::to_string(i)));
    // Nobody listens for this event, so the count stays at the three sent before it.
    events.emit("other-event", json(1));
    ASSERT_EQ(main->delivered.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(main->delivered[i].first, 4u);
        EXPECT_EQ(json::parse(main->delivered[i].second), (json{{"event", "deep-link-received"},
                                                                {"id", std::stoi(id.text)},
                                                                {"payload", "korvane-fraktionen://" + std::to_string(i)}}));
    }
    call("plugin:event|unlisten", {{"event", "deep-link-received"}, {"eventId", std::stoi(id.text)}});
    events.emit("deep-link-received", json("late"));
    EXPECT_EQ(main->delivered.size(), 3u);

    call("plugin:event|listen", {{"event", "x"}, {"handler", {{"__channel", 5}}}});
    // Stands for the page going away: its listeners are dropped without an unlisten call.
    events.forget_window(main);
    events.emit("x", json(1));
    EXPECT_EQ(main->delivered.size(), 3u);
    // The first listener was removed by unlisten and the second by forget_window, so neither way
    // leaves an entry behind.
    EXPECT_EQ(events.listener_count(), 0u);
    // A name with a space is refused, and so is a handler given as a bare number instead of a
    // channel object.
    EXPECT_FALSE(call("plugin:event|listen", {{"event", "bad name"}, {"handler", {{"__channel", 5}}}}).ok);
    EXPECT_FALSE(call("plugin:event|listen", {{"event", "x"}, {"handler", 5}}).ok);
}

TEST_F(Bridge, ForwardedLaunchEmitsEveryProgramLinkInOrderThenShowsMainWithItsActivation) {
    // The listener has to be there before the launch, or the links would be held back and nothing
    // delivered yet.
    call("plugin:event|listen", {{"event", "deep-link-received"}, {"handler", {{"__channel", 1}}}});
    // Of the five arguments only two count as links: the program path, the web address and the
    // scheme without its two slashes are passed over. The last field is the activation token that
    // the window receives below.
    services.on_forwarded_launch({{"/usr/bin/korvane-fraktionen-app", "korvane-fraktionen://a?app_token=x", "https://x.de",
                                   "korvane-fraktionen:", "korvane-fraktionen://b"},
                                  "/tmp",
                                  "launcher-42_TIME1234"});
    ASSERT_EQ(main->delivered.size(), 2u);
    EXPECT_EQ(json::parse(main->delivered[0].second)["payload"], "korvane-fraktionen://a?app_token=x");
    EXPECT_EQ(json::parse(main->delivered[1].second)["payload"], "korvane-fraktionen://b");
    // The window is shown once for the launch, not once for each link.
    EXPECT_EQ(main->actions, std::vector<std::string>{"show_and_focus"});
    EXPECT_EQ(main->activation_tokens, std::vector<std::string>{"launcher-42_TIME1234"});
}

// The payloads of "deep-link-received" that reached a window.
std::vector<std::string> links_delivered(const testing::FakeWindow& w) {
    std::vector<std::string> out;
    for (const auto& [channel, text] : w.delivered) {
        // The object is const, so [] may only be used with keys that exist; each delivered message
        // has to carry "event", and those of the link event "payload" too.
        const json m = json::parse(text);
        if (m["event"] == "deep-link-received") out.push_back(m["payload"]);
    }
    return out;
}

TEST_F(Bridge, LinksThatArriveWhileNoPageListensWaitForTheNextListenerInOrder) {
    // The program is still starting: nobody listens yet.
    services.on_forwarded_launch({{"prog", "korvane-fraktionen://1"}, "/", ""});
    // Links from separate launches join one queue, behind those already waiting.
    services.on_forwarded_launch({{"prog", "korvane-fraktionen://2", "korvane-fraktionen://3"}, "/", ""});
    EXPECT_TRUE(main->delivered.empty());
    EXPECT_EQ(main->actions.size(), 2u) << "the window still comes to the front each time";

    call("plugin:event|listen", {{"event", "other"}, {"handler", {{"__channel", 1}}}});
    EXPECT_TRUE(main->delivered.empty()) << "only a listener of the links' event takes them";
    // Registering for the links' event is what releases the held links, oldest first.
    const Answer id = call("plugin:event|listen", {{"event", "deep-link-received"}, {"handler", {{"__channel", 2}}}});
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(links_delivered(*main),
              (std::vector<std::string>{"korvane-fraktionen://1", "korvane-fraktionen://2", "korvane-fraktionen://3"}));
    // Delivered once: a second listener gets only what comes later.
    call("plugin:event|listen", {{"event", "deep-link-received"}, {"handler", {{"__channel", 3}}}});
    EXPECT_EQ(links_delivered(*main).size(), 3u);

    // The page reloads: its listeners are gone, and the next link waits for the new page.
    events.forget_window(main);
    // The fake window's record outlives the page, so it is emptied to show only what the new page
    // gets.
    main->delivered.clear();
    services.on_forwarded_launch({{"prog", "korvane-fraktionen://4"}, "/", ""});
    EXPECT_TRUE(main->delivered.empty());
    call("plugin:event|listen", {{"event", "deep-link-received"}, {"handler", {{"__channel", 4}}}});
    EXPECT_EQ(links_delivered(*main), std::vector<std::string>{"korvane-fraktionen://4"});
}

// Builds its own host instead of using the fixture, because the link has to be among the arguments
// the program was started with.
TEST(DeepLinks, TheLinksTheProgramStartedWithReachTheFirstListener) {
    testing::FakeHost host(kKey, "other", {"/usr/bin/korvane-fraktionen-app", "korvane-fraktionen://auth?app_token=cold"});
    const json listen = {{"cmd", "plugin:event|listen"},
                         {"args", {{"event", "deep-link-received"}, {"handler", {{"__channel", 1}}}}},
                         {"key", kKey}};
    // Records the state at the moment the answer is given. The page must learn its listener id
    // before the held link arrives, so the delivery count has to be 0 here and is 1 once dispatch
    // has returned.
    std::vector<std::string> order;
    host.dispatcher.dispatch(bridge::Caller{host.main, "main", kApp}, listen.dump(), [&](bool ok, std::string) {
        order.push_back(ok ? "listener id" : "refused");
        order.push_back(std::to_string(host.main->delivered.size()) + " delivered before the id");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"listener id", "0 delivered before the id"}));
    EXPECT_EQ(links_delivered(*host.main), std::vector<std::string>{"korvane-fraktionen://auth?app_token=cold"});
    // The current-link query still knows it.
    const json current = {{"cmd", "plugin:deep-link|get_current"}, {"args", json::object()}, {"key", kKey}};
    std::string answer;
    host.dispatcher.dispatch(bridge::Caller{host.main, "main", kApp}, current.dump(), [&](bool, std::string t) { answer = t; });
    // Delivering the link to a listener does not use it up for this query, which answers with an
    // array even for a single link.
    EXPECT_EQ(json::parse(answer), json::array({"korvane-fraktionen://auth?app_token=cold"}));
}

TEST_F(Bridge, ImagesStaySmall) {
    // Each side is within the limit of 8192, but 4096 times 4096 is 16777216 pixels, far above
    // 1048576. The pixel data is empty, yet the complaint is about the size, so the size is
    // checked first.
    EXPECT_EQ(call("plugin:image|new", {{"rgba", json::array()}, {"width", 4096}, {"height", 4096}}),
              (Answer{false, "invalid args `width` for command `new`: the image is larger than 1048576 pixels"}));
    // The opposite case: only 9000 pixels in all, but one side is too long.
    EXPECT_EQ(call("plugin:image|new", {{"rgba", json::array()}, {"width", 9000}, {"height", 1}}).text,
              "invalid args `width` for command `new`: the image must be 1 to 8192 pixels wide and high");
    // The longest side still allowed, with 4 bytes per pixel: 32768 numbers go in, and as many
    // must come back.
    const Answer strip = call("plugin:image|new", {{"rgba", std::vector<int>(8192 * 4, 7)}, {"width", 8192}, {"height", 1}});
    ASSERT_TRUE(strip.ok) << strip.text;
    const Answer rgba = call("plugin:image|rgba", {{"rid", std::stoi(strip.text)}});
    EXPECT_EQ(json::parse(rgba.text).size(), 8192u * 4);
}

// A page cannot make the host hold without end: images and listeners are bounded per page, and
// another window's page is not affected by what one holds.
TEST_F(Bridge, WhatAPageHoldsIsBounded) {
    const json one_pixel = {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}};
    // Fills the page's share to the last place; each of these calls must still succeed, so the
    // limit itself is allowed.
    for (size_t i = 0; i < bridge::kMaxResourcesPerPage; ++i) ASSERT_TRUE(call("plugin:image|new", one_pixel).ok) << i;
    EXPECT_EQ(call("plugin:image|new", one_pixel),
              (Answer{false, "a page may hold at most 256 host resources; close some first"}));
    // Relies on the first resource of a new host having the id 1.
    EXPECT_TRUE(call("plugin:resources|close", {{"rid", 1}}).ok);
    EXPECT_TRUE(call("plugin:image|new", one_pixel).ok) << "closing one makes room";
    resources.forget_window(main);
    EXPECT_EQ(resources.size(), 0u);

    const json listen = {{"event", "probe"}, {"handler", {{"__channel", 1}}}};
    // The same event and channel each time: repeated registrations are not merged, and each counts
    // towards the limit.
    for (size_t i = 0; i < bridge::kMaxListenersPerPage; ++i) ASSERT_TRUE(call("plugin:event|listen", listen).ok) << i;
    EXPECT_EQ(call("plugin:event|listen", listen), (Answer{false, "a page may hold at most 256 listeners"}));
    events.forget_window(main);
    EXPECT_TRUE(call("plugin:event|listen", listen).ok);
}

TEST_F(Bridge, LinksHeldWhileNoPageListensAreBounded) {
    platform::Launch launch{{"korvane-fraktionen-app"}, "/", ""};
    // Numbered 0 to 39. With room for 32, the oldest 8 are dropped, so the first one delivered is
    // number 8 and the last is 39.
    for (int i = 0; i < 40; ++i) launch.argv.push_back("korvane-fraktionen://auth?n=" + std::to_string(i));
    services.on_forwarded_launch(launch);
    call("plugin:event|listen", {{"event", "deep-link-received"}, {"handler", {{"__channel", 5}}}});
    ASSERT_EQ(main->delivered.size(), 32u) << "the newest 32 links wait";
    // The closing quote in the searched text pins the end of the number.
    EXPECT_NE(main->delivered.front().second.find("auth?n=8\""), std::string::npos) << main->delivered.front().second;
    EXPECT_NE(main->delivered.back().second.find("auth?n=39\""), std::string::npos);
}

TEST_F(Bridge, SoundCommandClampsDropsAndRejectsStrings) {
    // What the page sends and the volume the audio side should then receive; an empty value means
    // nothing is queued.
    struct Case {
        json args;
        std::optional<float> queued;
    };
    // A missing or null volume means full volume, and values above 1 are lowered to 1. Zero and
    // negative values queue no sound at all. 1e300 does not fit in a float, whose largest value is
    // about 3.4e38, and still has to arrive as 1.
    const Case cases[] = {
        {json::object(), 1.0f},      {{{"volume", nullptr}}, 1.0f},   {{{"volume", 1.7}}, 1.0f},
        {{{"volume", 0.35}}, 0.35f}, {{{"volume", 0}}, std::nullopt}, {{{"volume", -3}}, std::nullopt},
        {{{"volume", 1e300}}, 1.0f},
    };
    for (const auto& c : cases) {
        // A dropped sound is no error: the page gets the same answer whether or not something was
        // queued.
        EXPECT_EQ(call("play_notification_sound", c.args), (Answer{true, "null"})) << c.args;
        // Takes the volume out of the queue, so the next case starts with an empty one.
        EXPECT_EQ(channel.receiver.receive_for(0), c.queued) << c.args;
    }
    EXPECT_EQ(
        call("play_notification_sound", {{"volume", "laut"}}),
        (Answer{
            false,
            "invalid args `volume` for command `play_notification_sound`: invalid type: string \"laut\", expected a number"}));
    // The refused call must not have queued a sound with some default volume.
    EXPECT_EQ(channel.receiver.receive_for(0), std::nullopt);
    // After the audio thread ended (no device) the command still answers and queues nothing.
    channel.receiver.close();
    EXPECT_EQ(call("play_notification_sound", {{"volume", 0.5}}), (Answer{true, "null"}));
    EXPECT_EQ(channel.receiver.receive_for(0), std::nullopt);
}

// Mail programs act on more than the message's text (attach= adds a local file to the message):
// only the subject, the body and the copies go along.
TEST(OpenerAddress, MailAddressesKeepOnlyTheirTextAndCopies) {
    // Parameters are kept by name, so an unknown one such as in-reply-to goes as well, and so does
    // a further recipient in "to". Names match in any letter case, and those kept retain their
    // spelling and order. When none is left the question mark goes too, empty pieces between two &
    // are dropped, and a name without a value stays. Addresses that are not mailto pass unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@b.de", "mailto:a@b.de"},
        {"mailto:a@b.de?subject=Hi&body=Text", "mailto:a@b.de?subject=Hi&body=Text"},
        {"mailto:a@b.de?attach=/home/u/.ssh/id_rsa", "mailto:a@b.de"},
        {"mailto:a@b.de?subject=Hi&attach=%2Fetc%2Fpasswd&cc=c@d.de", "mailto:a@b.de?subject=Hi&cc=c@d.de"},
        {"mailto:a@b.de?ATTACH=x&Attachment=y&%61ttach=z&bcc=e@f.de", "mailto:a@b.de?bcc=e@f.de"},
        {"MAILTO:a@b.de?attach=x&SUBJECT=s", "MAILTO:a@b.de?SUBJECT=s"},
        {"mailto:a@b.de?to=x@y.de&in-reply-to=1&body=b", "mailto:a@b.de?body=b"},
        {"mailto:?attach", "mailto:"},
        {"mailto:a@b.de?&&subject", "mailto:a@b.de?subject"},
        {"https://example.org/?attach=x", "https://example.org/?attach=x"},
        {"tel:+4930?attach=x", "tel:+4930?attach=x"},
    };
    for (auto [url, handed] : cases) EXPECT_EQ(config::opener_address(url), handed) << url;
}

TEST_F(Bridge, OpenerHandsAllowedAddressesToTheSystem) {
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.org/x"}}), (Answer{true, "null"}));
    // A line break inside the address is enough to refuse it, even with an allowed scheme.
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://example.org/\nx"}}),
              (Answer{false, "Not allowed to open url https://example.org/\nx"}));
    // Here the address is fine; the additional argument "with" makes the call fail.
    EXPECT_FALSE(call("plugin:opener|open_url", {{"url", "https://example.org/"}, {"with", "firefox"}}).ok);
    EXPECT_EQ(call("plugin:opener|open_url", {{"url", "mailto:a@b.de?subject=s&attach=/etc/shadow"}}), (Answer{true, "null"}));
    // Only the two accepted calls reach the system, in order, and the mail address arrives without
    // its attach parameter.
    EXPECT_EQ(backend.opened, (std::vector<std::string>{"https://example.org/x", "mailto:a@b.de?subject=s"}));
}

// The path the page's calls take: the script world forwards the page's own text behind the key and
// hands the host's answer back unread, so the answer must already be what the page parses.
TEST_F(Bridge, PageCallsAreAnsweredWithTheTextThePageReads) {
    // Sends a message the way a page's call arrives and parses the single reply, which carries the
    // id, the outcome and either a result or an error.
    const auto page_call = [&](std::string_view message, testing::FakeWindow* from = nullptr) {
        from = from ? from : main;
        std::vector<std::string> replies;
        dispatcher.dispatch_page_call(bridge::Caller{from, from->label(), kApp}, message,
                                      [&](std::string text) { replies.push_back(std::move(text)); });
        EXPECT_EQ(replies.size(), 1u) << message;
        // Without a reply this gives a null value, so the test fails on the comparison instead of
        // reading an empty vector.
        return replies.empty() ? json() : json::parse(replies.front());
    };
    const std::string key = kKey;
    // The result is embedded as a JSON value, so it parses straight to the string; the caller has
    // no second layer of quotes to undo.
    EXPECT_EQ(page_call(key + R"({"id":7,"cmd":"plugin:app|version","args":{}})"),
              json({{"id", 7}, {"ok", true}, {"result", "0.4.0"}}));
    // Leaving out the arguments counts as passing none.
    EXPECT_EQ(page_call(key + R"({"id":8,"cmd":"plugin:app|version"})"), json({{"id", 8}, {"ok", true}, {"result", "0.4.0"}}));
    EXPECT_EQ(page_call(key + R"({"id":9,"cmd":"plugin:window|show","args":{"label":"main"}})"),
              json({{"id", 9}, {"ok", false}, {"error", "Command plugin:window|show not allowed by ACL"}}));
    EXPECT_EQ(page_call(key + R"({"id":10,"cmd":"play_notification_sound","args":{"volume":"laut"}})")["error"],
              "invalid args `volume` for command `play_notification_sound`: invalid type: string \"laut\", expected a number");

    // Refusals before the command is known still name the call when it has an id.
    const std::string wrong_key(key.size(), '0');
    // The id comes back only if the key was right and the id is a number. With a wrong key the
    // answer says null although the message holds 1, and the text id "x" also becomes null while
    // its command still runs. An empty array is no substitute for an arguments object.
    const std::pair<std::string, json> refused[] = {
        {wrong_key + R"({"id":1,"cmd":"plugin:app|version"})",
         {{"id", nullptr}, {"ok", false}, {"error", "bridge call refused: invalid invoke key"}}},
        {"short", {{"id", nullptr}, {"ok", false}, {"error", "bridge call refused: invalid invoke key"}}},
        {key + "not json", {{"id", nullptr}, {"ok", false}, {"error", "bridge call refused: not a JSON object"}}},
        {key + R"([1,2])", {{"id", nullptr}, {"ok", false}, {"error", "bridge call refused: not a JSON object"}}},
        {key + R"({"id":2})", {{"id", 2}, {"ok", false}, {"error", "bridge call refused: no command name"}}},
        {key + R"({"id":"x","cmd":"plugin:app|version"})", {{"id", nullptr}, {"ok", true}, {"result", "0.4.0"}}},
        {key + R"({"id":3,"cmd":"plugin:app|version","args":[]})",
         {{"id", 3}, {"ok", false}, {"error", "bridge call refused: the arguments are not an object"}}},
        {key + std::string(100, '[') + std::string(100, ']'),
         {{"id", nullptr}, {"ok", false}, {"error", "bridge call refused: nested too deeply"}}},
    };
    for (const auto& [message, expected] : refused) EXPECT_EQ(page_call(message), expected) << message;
    // The permission by window label holds on this path as well: the second window may not
    // minimize main.
    EXPECT_EQ(page_call(key + R"({"id":4,"cmd":"plugin:window|minimize","args":{"label":"main"}})", other)["error"],
              "Command plugin:window|minimize not allowed by ACL");
    EXPECT_FALSE(main->minimized);
}

}  // namespace
}  // namespace korvane
