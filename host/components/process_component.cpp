// Process control ("plugin:process|…"): ending the program, or ending it and starting it again.

#include <climits>

#include "components/support.hpp"

namespace korvane::components {

namespace {

void install(Services& s) {
    // Neither command answers: the event loop ends and the process with it.
    s.commands.add("plugin:process|exit", {"code"}, [&s](Call& c) {
        const int64_t code = c.args.has("code") ? c.args.integer("code") : 0;
        if (code < INT_MIN || code > INT_MAX) throw bridge::ArgError{"code", "the exit code must fit 32 bits"};
        s.backend.quit(static_cast<int>(code));
    });
    s.commands.add("plugin:process|restart", {}, [&s](Call&) {
        s.restart_requested = true;
        s.backend.quit(0);
    });
}

}  // namespace

std::unique_ptr<app::Component> make_process_component() { return std::make_unique<SimpleComponent>("process", install); }

}  // namespace korvane::components
