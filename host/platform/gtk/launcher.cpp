/*
 * Opens URIs with the user's default handler through GIO and reports the outcome to a callback.
 * reveal_file() reduces a path to its folder, checks it, and then goes through open_uri(). The
 * callback travels in a heap-allocated LaunchJob, which on_launched() frees after calling it.
 */
#include "platform/gtk/launcher.hpp"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace korvane::platform::gtk {

namespace {

struct LaunchJob {
    std::function<void(std::string)> done;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<LaunchJob*>(data);
    GError* error = nullptr;
    std::string text;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) text = error ? error->message : "cannot open the URL";
    g_clear_error(&error);
    job->done(text);
    delete job;
}

}  // namespace

void Launcher::open_uri(const std::string& uri, std::function<void(std::string)> done) const {
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the launch still goes ahead, just without a launch context.
    GdkAppLaunchContext* ctx = display ? gdk_display_get_app_launch_context(display) : nullptr;
    g_app_info_launch_default_for_uri_async(uri.c_str(), ctx ? G_APP_LAUNCH_CONTEXT(ctx) : nullptr, nullptr, on_launched,
                                            new LaunchJob{std::move(done)});
    if (ctx) g_object_unref(ctx);
}

void Launcher::reveal_file(const std::string& path, std::function<void(std::string)> done) const {
    GFile* file = g_file_new_for_path(path.c_str());
    GFile* parent = g_file_get_parent(file);
    // A path without a parent, such as "/", stands for itself. `folder` only borrows, so both
    // references are kept until its strings have been copied.
    GFile* folder = parent ? parent : file;
    // Only a folder is opened: the parent of a path that runs through a file is that file, and
    // opening it would start whatever handles it.
    const bool is_folder = g_file_query_file_type(folder, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY;
    gchar* uri = g_file_get_uri(folder);
    gchar* shown = g_file_get_parse_name(folder);
    const std::string target = uri, name = shown;
    g_free(uri);
    g_free(shown);
    if (parent) g_object_unref(parent);
    g_object_unref(file);
    // This failure reaches `done` before reveal_file() returns, unlike the result of a launch.
    if (!is_folder) return done(name + " is not a folder");
    open_uri(target, std::move(done));
}

}  // namespace korvane::platform::gtk
