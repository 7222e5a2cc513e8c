// Desktop notifications through the bridge over the fake platform: what the page may show and
// withdraw, what a click leads to, what the host keeps; and the markup rule of the GTK backend.

#include <gtest/gtest.h>

#include "fake_host.hpp"
#include "platform/gtk/desktop_notifications.hpp"

namespace korvane {
namespace {

using bridge::json;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kApp = "app://localhost";

// Each test gets a fresh host, with its own backend, dispatcher and two windows. Inheriting from
// FakeHost lets the test bodies use those members by name.
class Notifications : public ::testing::Test, protected testing::FakeHost {
protected:
    Notifications() : FakeHost(kKey, "discord-auth") {}

    // Sends one command as a page would and returns its answer. The reply lambda writes to a local
    // by reference, so this relies on the dispatcher answering before dispatch() returns;
    // otherwise the marker text comes back. The origin is separate from the window, so a test can
    // pair the main window with a foreign page.
    std::pair<bool, std::string> call(const std::string& cmd, const json& args, testing::FakeWindow* from = nullptr,
                                      std::string origin = kApp) {
        from = from ? from : main;
        std::pair<bool, std::string> answer{false, "<never settled>"};
        json message = {{"cmd", cmd}, {"args", args}, {"key", kKey}};
        dispatcher.dispatch(bridge::Caller{from, from->label(), origin}, message.dump(), [&](bool ok, std::string text) {
            answer = {ok, std::move(text)};
        });
        return answer;
    }
    std::pair<bool, std::string> show(const std::string& id, const std::string& title = "Lyra",
                                      const std::string& body = "Hallo") {
        return call("plugin:notification|show", {{"id", id}, {"title", title}, {"body", body}});
    }
    // Plays the loss of a window's page: its event listeners go first, then every registered
    // on_page_gone handler runs. The window object itself stays.
    void page_gone(testing::FakeWindow* w) {
        events.forget_window(w);
        for (auto& gone : services.on_page_gone) gone(*w);
    }
    // Reads the payload of everything delivered to the main window, whatever the channel or event,
    // so it suits tests that listen for the click event alone.
    std::vector<std::string> clicks() const {
        std::vector<std::string> out;
        for (const auto& [channel, text] : main->delivered) out.push_back(json::parse(text)["payload"]);
        return out;
    }
};

TEST_F(Notifications, ShowReplaceWithdrawOnlyFromTheMainWindowsAppPage) {
    EXPECT_EQ(show("dm:1"), (std::pair<bool, std::string>{true, "null"}));
    EXPECT_TRUE(show("dm:1", "Lyra", "2 neue Nachrichten").first);
    EXPECT_TRUE(call("plugin:notification|withdraw", {{"id", "dm:1"}}).first);
    EXPECT_TRUE(call("plugin:notification|withdraw", {{"id", "dm:1"}}).first) << "twice is no error";
    // Showing the same id again sends a second show with no withdrawal between, and the repeated
    // withdraw succeeds without reaching the platform.
    EXPECT_EQ(backend.notifications,
              (std::vector<std::string>{"show dm:1 Lyra | Hallo", "show dm:1 Lyra | 2 neue Nachrichten", "withdraw dm:1"}));

    // One condition is wrong at a time: first the window with the right origin, then the origin
    // with the right window.
    const std::pair<bool, std::string> refused[] = {
        call("plugin:notification|show", {{"id", "dm:2"}, {"title", "x"}}, other),
        call("plugin:notification|show", {{"id", "dm:2"}, {"title", "x"}}, nullptr, "https://localhost:7443"),
    };
    for (const auto& r : refused)
        EXPECT_EQ(r, (std::pair<bool, std::string>{false, "Command plugin:notification|show not allowed by ACL"}));
    // The bad ids are empty, contain a space, look like a path, carry markup or hold a letter
    // outside ASCII.
    for (const char* id : {"", "dm:1 2", "dm:../../x", "dm:<b>", "dm:\u00e4"}) EXPECT_FALSE(show(id).first) << id;
    EXPECT_FALSE(show(std::string(81, '1')).first);
    EXPECT_FALSE(call("plugin:notification|show", {{"id", "dm:3"}, {"title", 5}}).first);
    EXPECT_EQ(backend.notifications.size(), 3u) << "nothing refused reached the platform";
}

TEST_F(Notifications, WithoutAServiceTheRejectionSaysSoAndNothingIsKept) {
    backend.notification_service = false;
    EXPECT_EQ(show("dm:1"), (std::pair<bool, std::string>{false, "no desktop notification service in this session"}));
    // The handler was registered while the fixture installed the components. A show that threw
    // must not leave its id behind, or this click would raise the window.
    backend.activate_notification("dm:1");
    EXPECT_TRUE(main->actions.empty());
}

TEST_F(Notifications, AClickOnAShownOneBringsTheWindowAndTellsThePageOnce) {
    // The listener has to exist before the clicks, since clicks() can only see what was delivered
    // to it.
    ASSERT_TRUE(call("plugin:event|listen",
                     {{"event", "notification-clicked"}, {"target", {{"kind", "Any"}}}, {"handler", {{"__channel", 1}}}})
                    .first);
    show("dm:1");
    show("friend-request:7");
    call("plugin:notification|withdraw", {{"id", "friend-request:7"}});
    backend.activate_notification("dm:1");
    backend.activate_notification("dm:1");              // the service closed it with the first click
    backend.activate_notification("friend-request:7");  // withdrawn
    backend.activate_notification("dm:999");            // never shown: another program asking
    EXPECT_EQ(clicks(), std::vector<std::string>{"dm:1"});
    EXPECT_EQ(main->actions, std::vector<std::string>{"show_and_focus"});
}

TEST_F(Notifications, TheHostKeepsABoundedSetAndClearsItWhenThePageGoes) {
    // Ids 0 to 32 are one more than the 32 kept, so the last show pushes out dm:0 and leaves dm:1
    // to dm:32. The withdrawal being the final entry also fixes the order: the new one is shown
    // first.
    for (int i = 0; i < 33; ++i) show("dm:" + std::to_string(i));
    EXPECT_EQ(backend.notifications.back(), "withdraw dm:0") << "the oldest makes room";
    backend.notifications.clear();
    // The other window's page owns none of these, so its loss must withdraw nothing.
    page_gone(other);
    EXPECT_TRUE(backend.notifications.empty());
    page_gone(main);
    // Losing the main page withdraws all that remained, oldest first.
    EXPECT_EQ(backend.notifications.size(), 32u);
    EXPECT_EQ(backend.notifications.front(), "withdraw dm:1");

    // Long texts are cut on a character boundary before they reach the bus.
    std::string long_body;
    // 600 letters make 1200 bytes; the cut at 1024 keeps 512 whole letters.
    for (int i = 0; i < 600; ++i) long_body += "\u00e4";  // two bytes each
    // The set was emptied above, so this show evicts nothing and its own entry is the last one
    // recorded.
    show("dm:x", "t", long_body);
    const std::string sent = backend.notifications.back().substr(std::string("show dm:x t | ").size());
    EXPECT_EQ(sent.size(), 1024u);
    EXPECT_EQ(sent, long_body.substr(0, 1024));
}

TEST(NotificationMarkup, TextFromOtherPlayersShowsAsTyped) {
    // Ampersands are escaped too, so text that already looks escaped appears literally instead of
    // being decoded. Umlauts and emoji pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"<b>fett</b>", "&lt;b&gt;fett&lt;/b&gt;"},
        {"<a href=\"https://x.de\">klick</a>", "&lt;a href=&quot;https://x.de&quot;&gt;klick&lt;/a&gt;"},
        {"<img src='/etc/passwd' alt='x'/>", "&lt;img src=&apos;/etc/passwd&apos; alt=&apos;x&apos;/&gt;"},
        {"&amp; bleibt &amp;", "&amp;amp; bleibt &amp;amp;"},
        {"<3 Grüße 😀", "&lt;3 Grüße 😀"},
        {"nichts zu tun", "nichts zu tun"},
    };
    for (auto [text, escaped] : cases) EXPECT_EQ(platform::gtk::escape_notification_markup(text), escaped) << text;
}

}  // namespace
}  // namespace korvane
