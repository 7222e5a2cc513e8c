// The single-instance guard and the deep-link component: links of the program's URL scheme, from
// the program's own start or from a later start handed over to the running copy, become
// "deep-link-received" events. A link that arrives while no page listens (the program is still
// starting, or the page is being reloaded) is held and delivered, in order, once one does.

#include <deque>

#include "app/context.hpp"
#include "components/support.hpp"
#include "config/identity.hpp"

namespace korvane::components {

namespace {

constexpr const char* kEvent = "deep-link-received";
// Links held while no page listens; older ones give way to newer ones beyond this.
constexpr size_t kMaxHeldLinks = 32;

bool is_program_link(std::string_view arg) {
    const std::string prefix = std::string(config::kDeepLinkScheme) + "://";
    return arg.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> program_links(const std::vector<std::string>& argv) {
    std::vector<std::string> links;
    for (const auto& arg : argv)
        if (is_program_link(arg)) links.push_back(arg);
    return links;
}

void install_guard(Services& s) {
    s.on_forwarded_launch = [&s](const platform::Launch& launch) {
        // Every link, in argument order, unchanged; then bring the window to the front with the
        // activation the desktop gave that start.
        auto links = program_links(launch.argv);
        if (!links.empty()) {
            if (s.receive_links) s.receive_links(links);
            else
                for (const auto& link : links) s.events.emit(kEvent, json(link));
        }
        if (platform::Window* main = s.backend.find_window(s.context.main_window.label))
            main->show_and_focus(launch.activation_token);
    };
}

class DeepLink final : public app::Component {
public:
    std::string_view name() const override { return "deep-link"; }
    void install(Services& s) override {
        events_ = &s.events;
        // A cold start with a single argument that is a URL records it as the current link.
        if (s.argv.size() == 2 && platform::is_valid_uri(s.argv[1])) current_ = s.argv[1];
        add_sync(s, "plugin:deep-link|get_current", {},
                 [this](Call&) { return current_ ? json::array({*current_}) : json(nullptr); });
        // The program's own links wait for the page like handed-over ones.
        if (s.argv.size() > 1) held_ = std::deque<std::string>(s.argv.begin() + 1, s.argv.end());
        std::erase_if(held_, [](const std::string& a) { return !is_program_link(a); });
        s.receive_links = [this](const std::vector<std::string>& links) {
            held_.insert(held_.end(), links.begin(), links.end());
            while (held_.size() > kMaxHeldLinks) held_.pop_front();
            deliver();
        };
        s.on_listen.push_back([this](const std::string& event) {
            if (event == kEvent) deliver();
        });
    }

private:
    void deliver() {
        while (!held_.empty() && events_->has_listener(kEvent)) {
            const std::string link = std::move(held_.front());
            held_.pop_front();
            events_->emit(kEvent, json(link));
        }
    }

    bridge::EventHub* events_ = nullptr;
    std::optional<std::string> current_;
    std::deque<std::string> held_;
};

}  // namespace

std::unique_ptr<app::Component> make_single_instance_guard() {
    return std::make_unique<SimpleComponent>("single-instance", install_guard);
}
std::unique_ptr<app::Component> make_deep_link_component() { return std::make_unique<DeepLink>(); }

}  // namespace korvane::components
