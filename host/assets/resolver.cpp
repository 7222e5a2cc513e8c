/*
 * Maps a request path to the table path to serve and picks the content type of the answer. resolve
 * cleans the path with request_name and tries a fixed chain of candidates through the caller's
 * exists; content_type_for then judges the chosen name and its bytes, by signature first and by
 * extension if none matches. No state is kept between calls.
 */
#include "assets/resolver.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace korvane::assets {

namespace {

// Returns -1 for anything but a hex digit, since 0 is a real digit value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text: "%41" becomes "A", while a cut-off "%4" is copied
        // as it stands. Decoding happens once, so "%2541" yields "%41".
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

bool starts_with_bytes(std::string_view data, size_t at, std::string_view sig) {
    // The length test comes first because compare throws when `at` lies past the end.
    return data.size() >= at + sig.size() && data.compare(at, sig.size(), sig) == 0;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string request_name(std::string_view url_path) {
    // Done before decoding, so only a literal slash is dropped: "/docs/" gives "docs", but
    // "/docs%2F" gives "docs/".
    if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
    std::string name = percent_decode(url_path);
    // Done after decoding, so an encoded leading slash goes too. Only one is removed: "//a" leaves
    // "/a".
    if (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty()) name = "index.html";
    return name;
}

std::string resolve(std::string_view url_path, const std::function<bool(std::string_view)>& exists,
                    const std::function<void(const std::string&)>& log) {
    const std::string name = request_name(url_path);
    auto emit = [&](const std::string& line) {
        // Calling an empty std::function throws, and log is empty by default.
        if (log) log(line);
    };
    // For "/settings" the candidates are "/settings", "/settings.html" and "/settings/index.html",
    // and the first that exists wins.
    std::string candidate = "/" + name;
    if (exists(candidate)) return candidate;

    emit("Asset `" + name + "` not found; fallback to " + name + ".html");
    candidate = "/" + name + ".html";
    if (exists(candidate)) return candidate;

    emit("Asset `" + name + "` not found; fallback to " + name + "/index.html");
    candidate = "/" + name + "/index.html";
    if (exists(candidate)) return candidate;

    emit("Asset `" + name + "` not found; fallback to index.html");
    // Returned without asking exists, so the caller has to handle a table that lacks it.
    return "/index.html";
}

std::string_view sniff_content_type(std::string_view b) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(b, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (starts_with_bytes(b, 0, "\xff\xd8\xff"sv)) return "image/jpeg";
    if (starts_with_bytes(b, 0, "GIF87a"sv) || starts_with_bytes(b, 0, "GIF89a"sv)) return "image/gif";
    // RIFF is a container shared by several formats; the four bytes at offset 8 tell which one it
    // is.
    if (starts_with_bytes(b, 0, "RIFF"sv) && starts_with_bytes(b, 8, "WEBP"sv)) return "image/webp";
    if (starts_with_bytes(b, 0, "RIFF"sv) && starts_with_bytes(b, 8, "WAVE"sv)) return "audio/x-wav";
    if (starts_with_bytes(b, 0, "BM"sv) && b.size() >= 14) return "image/bmp";
    // The sv suffix keeps the full length: as a plain C string this signature would end at its
    // first zero byte, be empty and match every file.
    if (starts_with_bytes(b, 0, "\x00\x00\x01\x00"sv)) return "image/x-icon";
    if (starts_with_bytes(b, 0, "wOFF"sv)) return "application/font-woff";
    if (starts_with_bytes(b, 0, "wOF2"sv)) return "application/font-woff";
    if (starts_with_bytes(b, 0, "OTTO"sv)) return "application/font-sfnt";
    if (starts_with_bytes(b, 0, "\x00\x01\x00\x00\x00"sv)) return "application/font-sfnt";
    if (starts_with_bytes(b, 0, "%PDF-"sv)) return "application/pdf";
    if (starts_with_bytes(b, 0, "PK\x03\x04"sv)) return "application/zip";
    if (starts_with_bytes(b, 0, "\x1f\x8b"sv)) return "application/gzip";
    if (starts_with_bytes(b, 0, "OggS"sv)) return "audio/ogg";
    if (starts_with_bytes(b, 0, "ID3"sv)) return "audio/mpeg";
    // An MPEG audio frame without an ID3 tag starts with eleven set bits, and its layer bits must
    // not be zero. FF FB passes (FB & E0 = E0, FB & 06 = 02); FF F1, an AAC header, has layer 0
    // and does not.
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xff && (static_cast<unsigned char>(b[1]) & 0xe0) == 0xe0 &&
        (static_cast<unsigned char>(b[1]) & 0x06) != 0)
        return "audio/mpeg";
    // An MP4 file opens with a four-byte box size, so its mark stands at offset 4.
    if (starts_with_bytes(b, 4, "ftyp"sv)) return "video/mp4";
    if (starts_with_bytes(b, 0, "\x1a\x45\xdf\xa3"sv)) return "video/webm";
    if (starts_with_bytes(b, 0, "\x00asm"sv)) return "application/wasm";
    return {};
}

std::string_view content_type_by_extension(std::string_view name) {
    // The search covers the whole path, so a dot in a directory name counts when the file has
    // none: "/v1.2/file" gives "2/file", which matches no row.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    std::string ext(name.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    struct Row {
        const char* ext;
        const char* type;
    };
    static constexpr std::array<Row, 16> table{{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"bin", "application/octet-stream"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    }};
    for (const auto& row : table)
        if (ext == row.ext) return row.type;
    // An unlisted extension ends here as HTML, unlike a name without a dot, which is a plain byte
    // stream.
    return "text/html";
}

std::string_view content_type_for(std::string_view name, std::string_view bytes) {
    if (!ends_with(name, ".svg")) {
        // A matching signature beats the extension: an .ico file with the icon signature is sent
        // as image/x-icon, not as the table's type. Empty files and most text match no signature
        // and go on to the extension.
        auto sniffed = sniff_content_type(bytes);
        if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
    }
    return content_type_by_extension(name);
}

}  // namespace korvane::assets
