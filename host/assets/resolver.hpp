#pragma once
// How an app-protocol request path turns into an asset name, and which content type the answer
// carries. Pure functions: the protocol handler and the tests share them.

#include <functional>
#include <string>
#include <string_view>

namespace korvane::assets {

// Request path → the name to look up first, without its leading "/". One trailing "/" is removed,
// the rest is percent-decoded (bad escapes stay as written), one leading "/" is removed, and an
// empty result means "index.html".
std::string request_name(std::string_view url_path);

// The chain of look-ups for one name: the name itself, then name + ".html", then
// name + "/index.html", and finally "index.html". `exists` answers for paths with a leading "/".
// `log` receives the debug lines of each fall-back. Returns the path (with "/") to serve.
std::string resolve(std::string_view url_path, const std::function<bool(std::string_view)>& exists,
                    const std::function<void(const std::string&)>& log = {});

// Content type by the first bytes of the file (binary signatures only); empty when none matches.
std::string_view sniff_content_type(std::string_view bytes);

// Content type by the text after the last "." of the name.
std::string_view content_type_by_extension(std::string_view name);

// Signature first (except for ".svg", which is text and goes straight to the extension),
// then the extension table.
std::string_view content_type_for(std::string_view name, std::string_view bytes);

}  // namespace korvane::assets
