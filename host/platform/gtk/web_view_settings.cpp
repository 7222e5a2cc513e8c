#include "platform/gtk/web_view_settings.hpp"

#include <filesystem>
#include <system_error>

namespace korvane::platform::gtk {

void use_single_page_cache_model(WebKitWebContext* context) {
    // The document-viewer model keeps no resource that has no user, and a preloaded module has none
    // until the module loader asks for it: every module was then loaded twice, the second time one
    // level of imports after another, which delayed the first signed-in frame by a few hundred
    // milliseconds. The document-browser model keeps such resources for a while.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
}

WebKitMemoryPressureSettings* single_page_memory_pressure() {
    // With the engine's default limit, which follows the machine's memory, its thresholds were
    // never reached and the web process released nothing of its own accord: what a visit of the map
    // left behind stayed for the whole session. Our page holds about 170-210 MiB of its own memory
    // on the home page. Above 180 MiB the engine releases what it holds without need (caches),
    // above 240 MiB also what it needs to rebuild. One reading every 10 s is a small file read; the
    // long-session benchmark shows idle processor time unchanged. The kill threshold stays off:
    // nothing is ever killed for its memory.
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, 400);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.45);
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.6);
    webkit_memory_pressure_settings_set_poll_interval(settings, 10);
    return settings;
}

namespace {
constexpr const char* kMmapThreshold = "glibc.malloc.mmap_threshold";
}

std::string helper_malloc_tunables(const char* inherited) {
    // glibc raises its mmap threshold each time a large block is freed, up to 32 MiB. From then on
    // decoded images, painted tiles and the software renderer's textures come from the heap and
    // the threads' arenas, which give memory back only from their top: over a long session the web
    // process kept 40-80 MiB it no longer used, more after every visit of the map. A fixed
    // threshold keeps every block of 128 KiB or more in a mapping of its own, returned when freed.
    const std::string ours = std::string(kMmapThreshold) + "=131072";
    const std::string theirs = inherited ? inherited : "";
    if (theirs.empty()) return ours;
    if (theirs.find(kMmapThreshold) != std::string::npos) return theirs;
    return theirs + ":" + ours;
}

void return_freed_memory_from_helpers() {
    // The program's own allocator has read its settings already; only the processes it starts from
    // now on see these.
    g_setenv("GLIBC_TUNABLES", helper_malloc_tunables(g_getenv("GLIBC_TUNABLES")).c_str(), TRUE);
}

bool has_gpu_renderer(const std::string& dri_dir) {
    // A render node ("renderD128") is what a GPU driver offers for rendering without a display
    // connection; Mesa's software renderer needs none, and machines without a GPU have none.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

void apply_single_page_settings(WebKitSettings* settings) {
    // With a GPU, transforms and opacity animate on the compositor. With software OpenGL the
    // compositor is just a slower painter that also loads the whole GL stack into the web process;
    // painting directly is cheaper in memory and processor time, WebGL included.
    webkit_settings_set_hardware_acceleration_policy(
        settings, has_gpu_renderer() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The document never navigates: nothing to keep for going back.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Our own page needs no compatibility quirks for other sites and uses no media streams, WebRTC,
    // encrypted media, media source extensions or the fullscreen API. (The engine's switch for link
    // pings does nothing any more and only printed a warning at every start; our page has no pings.)
    webkit_settings_set_enable_site_specific_quirks(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_webrtc(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_fullscreen(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
}

}  // namespace korvane::platform::gtk
