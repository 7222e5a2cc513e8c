#pragma once
#include <string>

#include "png_io.hpp"

namespace artgen_test {

// Folder with a full generation (default seed). The CTest fixture fills it;
// when the tests run on their own, the first use generates it.
const std::string& out_dir();
std::string web(const std::string& rel);
std::string host(const std::string& rel);
artgen::Raster png(const std::string& path);
artgen::Raster jpeg(const std::string& path);

}  // namespace artgen_test
