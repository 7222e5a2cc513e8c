#pragma once
// How the web view is set up for this program: one single-page document, served from memory, that
// never navigates away. Kept apart from the backend's window and navigation handling.

#include <webkit2/webkit2.h>

#include <string>

namespace korvane::platform::gtk {

// The cache model of a single document that never navigates and loads its code as many small
// modules: a small memory cache that keeps preloaded modules until the module loader asks for them.
void use_single_page_cache_model(WebKitWebContext* context);

// When the web process releases memory on its own: a new settings object for the web context's
// construction, freed by the caller.
WebKitMemoryPressureSettings* single_page_memory_pressure();

// glibc's allocator settings for the engine's helper processes (web and network): `inherited` is the
// program's own GLIBC_TUNABLES, kept as it is; a threshold it already sets wins.
std::string helper_malloc_tunables(const char* inherited);

// Puts those settings in the environment the helpers inherit. Must run before the first helper
// starts, on the main thread.
void return_freed_memory_from_helpers();

// Per-view settings: features the UI never uses are off, and compositing follows the renderer.
void apply_single_page_settings(WebKitSettings* settings);

// Whether the machine renders with a GPU. Without one, OpenGL runs in software and accelerated
// compositing costs more (memory and processor time) than painting without it. `dri_dir` is the
// folder of the kernel's render nodes; tests pass their own.
bool has_gpu_renderer(const std::string& dri_dir = "/dev/dri");

}  // namespace korvane::platform::gtk
