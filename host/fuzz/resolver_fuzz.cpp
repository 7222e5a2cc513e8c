// Any request path must resolve to a table entry (or index.html) without crashing, and the chosen
// name must always be one the table holds.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "assets/resolver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::set<std::string, std::less<>> table{"/index.html", "/a.png", "/docs/index.html", "/about.html",
                                                          "/map-assets/regions/shadow-isles.png"};
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const std::string served = korvane::assets::resolve(path, [](std::string_view p) { return table.count(p) > 0; });
    if (!table.count(served)) std::abort();
    (void)korvane::assets::content_type_for(served, path);
    (void)korvane::assets::request_name(path);
    return 0;
}
