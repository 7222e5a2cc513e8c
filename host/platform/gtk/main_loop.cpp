// The seam's calls for moving work between threads, on GLib's main context and thread pools.

#include <glib.h>

#include <memory>
#include <string>

#include "platform/platform.hpp"

namespace korvane::platform {

void run_on_main_thread(std::function<void()> task) {
    // Always an idle source on the default context: g_main_context_invoke would run the task right
    // here whenever the main context happens to be free.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

struct BackgroundWorkers::Impl {
    GThreadPool* pool = nullptr;
};

BackgroundWorkers::BackgroundWorkers(int threads) : impl_(std::make_unique<Impl>()) {
    GError* error = nullptr;
    impl_->pool = g_thread_pool_new_full(
        [](gpointer data, gpointer) {
            std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(data));
            (*task)();
        },
        nullptr, [](gpointer data) { delete static_cast<std::function<void()>*>(data); }, threads, FALSE, &error);
    if (!impl_->pool) {
        const std::string reason = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw PlatformError("the background threads cannot start: " + reason);
    }
}

BackgroundWorkers::~BackgroundWorkers() {
    if (impl_->pool) g_thread_pool_free(impl_->pool, TRUE, TRUE);
}

void BackgroundWorkers::run(std::function<void()> task) {
    GError* error = nullptr;
    g_thread_pool_push(impl_->pool, new std::function<void()>(std::move(task)), &error);
    if (error) {
        const std::string reason = error->message;
        g_clear_error(&error);
        throw PlatformError("the background work cannot start: " + reason);
    }
}

}  // namespace korvane::platform
