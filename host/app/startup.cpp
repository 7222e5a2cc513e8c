#include "app/startup.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include "app/components.hpp"
#include "app/context.hpp"
#include "assets/app_protocol.hpp"
#include "platform/platform.hpp"

namespace korvane::app {

namespace {

int fatal(const char* what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n", what, reason.c_str());
    return kFatalExitStatus;
}

// Decompressed files kept between requests. The benchmark decides whether this pays.
constexpr size_t kProtocolCacheBytes = 32u * 1024u * 1024u;

}  // namespace

int run_application() {
    ComponentRegistry components;
    register_components(components);

    AppContext ctx;
    try {
        ctx = build_context();
    } catch (const std::exception& ex) {
        return fatal("failed to create the application context", ex.what());
    }

    try {
        auto backend = platform::create_backend({.application_id = std::string(ctx.identity.identifier)});
        assets::AppProtocol protocol(*ctx.assets, kProtocolCacheBytes);

        platform::WebViewOptions web;
        web.data_dir = ctx.web_data_dir;
        web.cache_dir = ctx.web_cache_dir;
        web.scheme = std::string(config::kAppScheme);
        web.serve = [&protocol](std::string_view, std::string_view path) {
            auto answer = protocol.serve(path);
            return platform::SchemeResponse{answer.status, std::move(answer.content_type), std::move(answer.body)};
        };
        // The root path answers index.html; loading it by name would put "/index.html" in the address
        // bar, which the web UI's router does not know.
        web.start_url = std::string(config::kAppOrigin) + "/";

        std::exception_ptr startup_error;
        int status = backend->run([&] {
            try {
                components.start_all(ctx);
                backend->create_window(ctx.main_window, web);
            } catch (...) {
                startup_error = std::current_exception();
                backend->quit();
            }
        });
        if (startup_error) std::rethrow_exception(startup_error);
        return status;
    } catch (const std::exception& ex) {
        return fatal("error while running the application", ex.what());
    }
}

}  // namespace korvane::app
