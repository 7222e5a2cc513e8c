// korvane-artgen: generates the client's artwork and media from a seed.
//   korvane-artgen --web-out DIR --host-out DIR [--seed N]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "generate.hpp"

namespace {
// Returns the exit status for a bad command line, so main can return the call directly. It differs
// from the 1 used when generation fails.
int usage() {
    std::fprintf(stderr, "usage: korvane-artgen --web-out DIR --host-out DIR [--seed N] [--quiet]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    artgen::Options o;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Advances i past the option's value, so the loop does not read the value as an option.
        // Gives null when the option is the last argument.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--web-out") {
            const char* v = value();
            if (!v) return usage();
            o.web_out = v;
        } else if (a == "--host-out") {
            const char* v = value();
            if (!v) return usage();
            o.host_out = v;
        } else if (a == "--seed") {
            const char* v = value();
            if (!v) return usage();
            char* end = nullptr;
            o.seed = std::strtoull(v, &end, 10);
            // An empty value or leftover characters are refused: "12x" leaves end at the x.
            if (!*v || *end) return usage();
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            return usage();
        }
    }
    // Checked after the loop, so the options may come in any order.
    if (o.web_out.empty() || o.host_out.empty()) return usage();
    if (!quiet) o.log = [](const std::string& line) { std::fprintf(stderr, "korvane-artgen: %s\n", line.c_str()); };
    auto t0 = std::chrono::steady_clock::now();
    try {
        // Errors thrown as std::exception end as one message, printed even with --quiet, and
        // status 1.
        artgen::generate_all(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvane-artgen: %s\n", e.what());
        return 1;
    }
    if (!quiet)
        std::fprintf(stderr, "korvane-artgen: done in %.2f s\n",
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return 0;
}
