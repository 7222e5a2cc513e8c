// Desktop notifications ("plugin:notification|…"): the page shows one per conversation or friend
// request under an id of its own and withdraws it once it has been read; a click brings the main
// window to the front and reaches the page as "notification-clicked" with that id. The host keeps
// only what the page showed, bounded, and takes it away when the page goes.

#include <algorithm>
#include <deque>

#include "app/context.hpp"
#include "components/support.hpp"

namespace korvane::components {

namespace {

constexpr const char* kClicked = "notification-clicked";
// More than any page shows at once (one per conversation and request); beyond it the oldest goes.
constexpr size_t kMaxShown = 32;
constexpr size_t kMaxIdBytes = 80;
// The page cuts its texts much shorter; this only bounds what reaches the session bus.
constexpr size_t kMaxTitleBytes = 256;
constexpr size_t kMaxBodyBytes = 1024;

bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxIdBytes) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '-' || c == '_';
    });
}

// At most `max` bytes, never ending inside a UTF-8 sequence (the bridge's JSON is valid UTF-8).
std::string clip_utf8(std::string text, size_t max) {
    if (text.size() <= max) return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

class Notifications final : public app::Component {
public:
    std::string_view name() const override { return "notification"; }

    void install(Services& s) override {
        add_sync(s, "plugin:notification|show", {"id", "title", "body"}, [this, &s](Call& c) {
            const std::string id = c.args.string("id");
            if (!valid_id(id)) throw bridge::ArgError{"id", "a notification id is 1 to 80 letters, digits, ':', '-' or '_'"};
            platform::DesktopNotification n{id, clip_utf8(c.args.string("title"), kMaxTitleBytes),
                                            clip_utf8(c.args.opt_string("body").value_or(""), kMaxBodyBytes)};
            s.backend.show_notification(n);  // a session without a service throws: the page's rejection
            remember(s, id);
            return json(nullptr);
        });
        add_sync(s, "plugin:notification|withdraw", {"id"}, [this, &s](Call& c) {
            const std::string id = c.args.string("id");
            if (forget(id)) s.backend.withdraw_notification(id);
            return json(nullptr);
        });
        s.on_page_gone.push_back([this, &s](platform::Window& window) {
            if (window.label() != s.context.main_window.label) return;
            for (const auto& id : shown_) s.backend.withdraw_notification(id);
            shown_.clear();
        });
        s.backend.on_notification_activated([this, &s](const std::string& id) {
            // Only a notification the page showed and has not withdrawn leads anywhere: any program
            // on the session bus can ask for an activation.
            if (!forget(id)) return;
            if (platform::Window* main = s.backend.find_window(s.context.main_window.label)) main->show_and_focus("");
            s.events.emit(kClicked, json(id));
        });
    }

private:
    void remember(Services& s, const std::string& id) {
        forget(id);
        shown_.push_back(id);
        if (shown_.size() > kMaxShown) {
            s.backend.withdraw_notification(shown_.front());
            shown_.pop_front();
        }
    }
    bool forget(const std::string& id) {
        auto it = std::find(shown_.begin(), shown_.end(), id);
        if (it == shown_.end()) return false;
        shown_.erase(it);
        return true;
    }

    std::deque<std::string> shown_;  // oldest first
};

}  // namespace

std::unique_ptr<app::Component> make_notification_component() { return std::make_unique<Notifications>(); }

}  // namespace korvane::components
