/*
 * Exercises two web view helpers: has_gpu_renderer against a scratch folder that is filled step by
 * step, and helper_malloc_tunables against a table of inherited values. In the first test each
 * expectation relies on the folder as the lines before it left it, so their order matters.
 */
#include "platform/gtk/web_view_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using korvane::platform::gtk::has_gpu_renderer;

// Compositing is chosen by whether a GPU offers a render node; display-only nodes do not count.
TEST(WebViewSettings, FindsAGpuOnlyByItsRenderNode) {
    // The process id keeps test runs that overlap from sharing a folder. Clearing it first matters
    // too, since the first expectation needs the folder to be absent.
    const fs::path dir = fs::temp_directory_path() / ("korvane-dri-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    EXPECT_FALSE(has_gpu_renderer(dir.string())) << "no folder: software rendering";
    fs::create_directories(dir);
    EXPECT_FALSE(has_gpu_renderer(dir.string()));
    std::ofstream(dir / "card0").put('\n');
    EXPECT_FALSE(has_gpu_renderer(dir.string())) << "a display node alone renders nothing";
    std::ofstream(dir / "renderD128").put('\n');
    EXPECT_TRUE(has_gpu_renderer(dir.string()));
    fs::remove_all(dir);
}

// The helpers' allocator settings join whatever the user set; a threshold of the user's own wins.
TEST(WebViewSettings, HelperMallocTunablesKeepTheUsersOwn) {
    using korvane::platform::gtk::helper_malloc_tunables;
    // Null and empty both give the setting alone, without a leading colon.
    const struct {
        const char* inherited;
        std::string expected;
    } cases[] = {
        {nullptr, "glibc.malloc.mmap_threshold=131072"},
        {"", "glibc.malloc.mmap_threshold=131072"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.mmap_threshold=131072"},
        {"glibc.malloc.mmap_threshold=65536", "glibc.malloc.mmap_threshold=65536"},
        {"glibc.malloc.check=3:glibc.malloc.mmap_threshold=1048576", "glibc.malloc.check=3:glibc.malloc.mmap_threshold=1048576"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helper_malloc_tunables(c.inherited), c.expected) << (c.inherited ? c.inherited : "(unset)");
}
