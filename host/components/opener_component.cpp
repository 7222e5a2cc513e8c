// The link opener ("plugin:opener|…"): URLs leave the program only through the system's default
// handler, and only addresses of the opener's scope (http, https, mailto, tel).

#include "components/support.hpp"
#include "config/permissions.hpp"

namespace korvane::components {

namespace {

bool plain_text(const std::string& url) {
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return !url.empty() && url.size() <= 32 * 1024;
}

void install(Services& s) {
    // The script that the bridge injects sends clicks on external links here.
    s.intercept_links = true;
    s.commands.add("plugin:opener|open_url", {"url", "with"}, [&s](Call& c) {
        const std::string url = c.args.string("url");
        if (c.args.has("with")) {
            c.args.string("with");
            throw std::runtime_error("opening with a named program is not supported; omit `with`");
        }
        if (!plain_text(url) || !config::opener_allows(url)) throw std::runtime_error("Not allowed to open url " + url);
        s.backend.open_uri(config::opener_address(url), [reply = c.reply](std::string error) {
            if (error.empty()) reply->resolve(nullptr);
            else reply->reject(error);
        });
    });
    // Denied by the permission set. Every failure reads the same, so that no answer tells a
    // missing folder from one that cannot be read.
    s.commands.add("plugin:opener|reveal_item_in_dir", {"path"}, [&s](Call& c) {
        const std::string path = c.args.string("path");
        if (path.empty() || path.front() != '/') throw std::runtime_error("the path must be absolute");
        s.backend.reveal_file(path, [reply = c.reply](std::string error) {
            if (error.empty()) reply->resolve(nullptr);
            else reply->reject("the folder cannot be shown");
        });
    });
}

}  // namespace

std::unique_ptr<app::Component> make_link_opener() { return std::make_unique<SimpleComponent>("opener", install); }

}  // namespace korvane::components
