// Any call a page can make — any name, any argument text, right or wrong key, from the main
// window or another, from the app origin or another — must settle exactly once, without crashing,
// and a rejected call must leave the windows as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <glib.h>

#include "tests/fake_host.hpp"

// The fuzzer does not embed the real clip; the audio thread never runs here.
extern "C" const unsigned char korvane_notification_clip[1] = {0};
extern "C" const unsigned char korvane_notification_clip_end[1] = {0};

namespace {

using namespace korvane;

constexpr const char* kKey = "fuzz-key-0123456789abcdef";

struct World : testing::FakeHost {
    World() : FakeHost(kKey, "other") {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World w;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string message;
    if (flags & 16) {
        // The page's own call text behind the key, as the bridge's script world forwards it.
        message = std::string((flags & 1) ? kKey : "other-key-000000000000000") + std::string(rest);
    } else if (flags & 8) {
        message.assign(rest);  // the whole call as the page sent it
    } else {
        const size_t nl = rest.find('\n');
        const std::string name(rest.substr(0, nl));
        const std::string args(nl == std::string_view::npos ? "{}" : rest.substr(nl + 1));
        message = "{\"key\":" + bridge::json((flags & 1) ? kKey : "other-key").dump() +
                  ",\"cmd\":" + bridge::json(name).dump(-1, ' ', true, bridge::json::error_handler_t::replace) +
                  ",\"args\":" + args + "}";
    }
    testing::FakeWindow* from = (flags & 4) ? w.other : w.main;
    const std::string origin = (flags & 2) ? "http://127.0.0.1:1" : "app://localhost";

    const bool was_min = w.main->minimized;
    const size_t badge_count = w.main->badge ? 1 : 0;
    int settled = 0;
    bool ok = false;
    if (flags & 16) {
        // Every answer is the JSON object the page parses, naming the outcome.
        w.dispatcher.dispatch_page_call(bridge::Caller{from, from->label(), origin}, message, [&](std::string text) {
            ++settled;
            const auto answer = bridge::json::parse(text, nullptr, false);
            if (!answer.is_object() || !answer.contains("id") || !answer.contains("ok") || !answer.at("ok").is_boolean())
                std::abort();
            ok = answer.at("ok").get<bool>();
        });
    } else {
        w.dispatcher.dispatch(bridge::Caller{from, from->label(), origin}, message, [&](bool good, std::string) {
            ++settled;
            ok = good;
        });
    }
    // The update client answers from its worker threads through the main context: run it until the
    // call settles (a fuzzed check fails fast: its feed is a closed loopback port).
    for (int i = 0; settled == 0 && !w.backend.quit_status && !w.services.restart_requested && i < 20000; ++i) {
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    // Only the process commands may stay unsettled (the program ends instead of answering).
    if (settled > 1) std::abort();
    if (settled == 0 && !w.backend.quit_status && !w.services.restart_requested) std::abort();
    if (!ok && (w.main->minimized != was_min || (w.main->badge ? 1u : 0u) != badge_count)) std::abort();
    // Rejected calls from elsewhere never reach a component.
    if (ok && !(flags & 1) && ((flags & 16) || !(flags & 8))) std::abort();
    if (ok && (flags & 2)) std::abort();

    w.backend.quit_status.reset();
    w.services.restart_requested = false;
    while (w.channel.receiver.receive_for(0)) {
    }
    w.main->delivered.clear();
    w.other->delivered.clear();
    return 0;
}
