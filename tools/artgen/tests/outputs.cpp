/*
 * Gives the tests one shared set of generated files: web() and host() build paths below out_dir(),
 * whose first call fills the folder if needed, and png() and jpeg() decode a file by its full
 * path.
 */
#include "outputs.hpp"

#include <filesystem>
#include <mutex>

#include "generate.hpp"
#include "jpeg_io.hpp"

namespace artgen_test {

const std::string& out_dir() {
    static std::once_flag once;
    static std::string dir = ARTGEN_TEST_OUT;
    std::call_once(once, [] {
        // Only existence is checked, and a single absent file regenerates everything with the
        // default seed.
        bool complete = true;
        for (const auto& f : artgen::web_files()) complete = complete && std::filesystem::exists(dir + "/web/" + f);
        for (const auto& f : artgen::host_files()) complete = complete && std::filesystem::exists(dir + "/host/" + f);
        if (!complete) artgen::generate_all({dir + "/web", dir + "/host", artgen::kDefaultSeed, {}});
    });
    return dir;
}

std::string web(const std::string& rel) { return out_dir() + "/web/" + rel; }
std::string host(const std::string& rel) { return out_dir() + "/host/" + rel; }
artgen::Raster png(const std::string& path) { return artgen::decode_png(artgen::read_file(path)); }
artgen::Raster jpeg(const std::string& path) { return artgen::decode_jpeg(artgen::read_file(path)); }

}  // namespace artgen_test
