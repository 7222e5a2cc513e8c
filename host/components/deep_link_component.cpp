// The single-instance guard and the deep-link component: links of the program's URL scheme that
// reach the running copy become "deep-link-received" events.

#include <glib.h>

#include "components/support.hpp"
#include "app/context.hpp"
#include "config/identity.hpp"

namespace korvane::components {

namespace {

bool is_program_link(std::string_view arg) {
    const std::string prefix = std::string(config::kDeepLinkScheme) + "://";
    return arg.substr(0, prefix.size()) == prefix;
}

void install_guard(Services& s) {
    s.on_forwarded_launch = [&s](const std::vector<std::string>& argv, const std::string&) {
        // Every link, in argument order, unchanged; then bring the window to the front.
        for (const auto& arg : argv)
            if (is_program_link(arg)) s.events.emit("deep-link-received", json(arg));
        if (platform::Window* main = s.backend.find_window(s.context.main_window.label)) main->show_and_focus();
    };
}

class DeepLink final : public app::Component {
public:
    std::string_view name() const override { return "deep-link"; }
    void install(Services& s) override {
        // A cold start with a single argument that is a URL records it as the current link.
        if (s.argv.size() == 2 && g_uri_is_valid(s.argv[1].c_str(), G_URI_FLAGS_NONE, nullptr)) current_ = s.argv[1];
        add_sync(s, "plugin:deep-link|get_current", {}, [this](Call&) {
            return current_ ? json::array({*current_}) : json(nullptr);
        });
    }

private:
    std::optional<std::string> current_;
};

}  // namespace

std::unique_ptr<app::Component> make_single_instance_guard() {
    return std::make_unique<SimpleComponent>("single-instance", install_guard);
}
std::unique_ptr<app::Component> make_deep_link_component() { return std::make_unique<DeepLink>(); }

}  // namespace korvane::components
