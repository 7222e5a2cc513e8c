/*
 * Gathers the program's identity, window settings, permissions, checked asset table and two
 * private web directories into one AppContext. build_context passes a BuildJob from its own stack
 * to build_on_thread, which leaves either a complete result or an exception in it; after the join
 * the caller rethrows the exception or moves the result out.
 */
#include "app/context.hpp"

#include <pthread.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace korvane::app {

namespace {

std::string xdg_dir(const char* variable, const char* fallback_under_home) {
    // Only an absolute value counts: with XDG_DATA_HOME=data, or an empty value, the path falls
    // back to the one under $HOME.
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("neither $" + std::string(variable) + " nor $HOME is set");
    return std::string(home) + "/" + fallback_under_home;
}

// Creates the directory (and its parents) and makes sure only the user can enter it.
std::string private_directory(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) throw std::runtime_error("cannot create " + path + ": " + ec.message());
    // create_directories accepts a directory that already exists, so the mode is set on every
    // call; only the last directory is changed, not its parents.
    if (::chmod(path.c_str(), 0700) != 0) throw std::runtime_error("cannot protect " + path + ": " + std::strerror(errno));
    return path;
}

struct BuildJob {
    AppContext result;
    std::exception_ptr error;
};

void* build_on_thread(void* arg) {
    auto* job = static_cast<BuildJob*>(arg);
    try {
        AppContext ctx;
        ctx.identity = config::kIdentity;
        ctx.main_window = config::kMainWindow;
        ctx.permissions = &config::kPermissions;
        const auto& table = assets::AssetTable::embedded();
        table.validate();
        ctx.assets = &table;
        ctx.web_data_dir = web_data_directory(ctx.identity.identifier);
        ctx.web_cache_dir = web_cache_directory(ctx.identity.identifier);
        job->result = std::move(ctx);
    } catch (...) {
        // An exception that left a thread's start function would end the process, so it travels
        // back in the job.
        job->error = std::current_exception();
    }
    return nullptr;
}

}  // namespace

std::string web_data_directory(std::string_view identifier) {
    return private_directory(xdg_dir("XDG_DATA_HOME", ".local/share") + "/" + std::string(identifier));
}

std::string web_cache_directory(std::string_view identifier) {
    return private_directory(xdg_dir("XDG_CACHE_HOME", ".cache") + "/" + std::string(identifier));
}

AppContext build_context() {
    BuildJob job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, build_on_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("cannot start the context thread: ") + std::strerror(rc));
    // The thread writes into this frame's job, so the join must precede reading it and leaving the
    // function.
    pthread_join(thread, nullptr);
    if (job.error) std::rethrow_exception(job.error);
    return std::move(job.result);
}

}  // namespace korvane::app
