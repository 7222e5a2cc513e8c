// Builds the asset table: every file of the web UI's build output is compressed on its own
// (Brotli, quality 11, window 22) and written into one blob that the host embeds with `.incbin`,
// plus a path-sorted index that the host searches by binary search. A file that Brotli cannot
// shrink by a worthwhile amount (pictures, fonts: already compressed) is stored as it is, so the
// host serves it in place instead of decoding it on every request.
//
//   korvane-assetpack <ui build dir> <output dir> <cache dir>
//
// Outputs (each rewritten only when its content changes, so an unchanged UI recompiles nothing):
//   assets.bin        the compressed streams, back to back, 16-byte aligned
//   assets_index.inc  one `{path, offset, stored size, original size, stored raw}` line per file,
//                     sorted by path
//   assets.S          the assembler stub that embeds assets.bin
//
// Brotli at quality 11 is slow (about 1 MB/s), so every stream is cached under the BLAKE2b hash of
// its input: rebuilding with unchanged files never recompresses.

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file_atomically(const fs::path& p, const std::string& data) {
    fs::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) throw std::runtime_error("write failed: " + tmp.string());
    }
    fs::rename(tmp, p);
}

// Leaves the file (and its time stamp) alone when the content is the same, so the build does
// not relink or recompile anything for an unchanged UI.
void write_if_changed(const fs::path& p, const std::string& data) {
    std::error_code ec;
    if (fs::exists(p, ec) && fs::file_size(p, ec) == data.size() && read_file(p) == data) return;
    write_file_atomically(p, data);
}

std::string content_key(const std::string& data) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// Below this saving a stream costs more than it saves: data that is already entropy-coded (JPEG,
// PNG, fonts) shrinks by a few per cent at most and decodes slowly (about 100 MB/s), while text,
// models and sparse masks shrink by half or more and decode fast.
constexpr double kWorthwhileSaving = 0.25;

bool worth_compressing(size_t raw, size_t compressed) {
    return static_cast<double>(compressed) <= static_cast<double>(raw) * (1.0 - kWorthwhileSaving);
}

std::string brotli_compress(const std::string& data) {
    size_t cap = BrotliEncoderMaxCompressedSize(data.size());
    if (cap == 0) cap = data.size() + 1024;
    std::string out(cap, '\0');
    size_t out_size = cap;
    if (!BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, data.size(), reinterpret_cast<const uint8_t*>(data.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    out.resize(out_size);
    return out;
}

// Paths become C++ string literals: escape everything that is not plain printable ASCII.
std::string cxx_literal(const std::string& s) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

struct Entry {
    std::string path;  // "/dir/file.ext"
    fs::path source;
    std::string stored;
    uint64_t original_size = 0;
    uint64_t offset = 0;
    bool raw = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: korvane-assetpack <ui build dir> <output dir> <cache dir>\n";
        return 2;
    }
    if (sodium_init() < 0) {
        std::cerr << "assetpack: libsodium failed to initialise\n";
        return 1;
    }
    const fs::path input = argv[1], output = argv[2], cache = argv[3];
    try {
        if (!fs::is_directory(input)) throw std::runtime_error("web UI build output missing: " + input.string());
        if (!fs::exists(input / "index.html"))
            throw std::runtime_error("web UI build output has no index.html: " + input.string());
        fs::create_directories(output);
        fs::create_directories(cache);

        std::vector<Entry> entries;
        for (const auto& de : fs::recursive_directory_iterator(input)) {
            if (!de.is_regular_file()) continue;
            Entry e;
            e.source = de.path();
            e.path = "/" + fs::relative(de.path(), input).generic_string();
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

        // Compress on every core; each worker takes the next file.
        std::atomic<size_t> next{0};
        std::atomic<size_t> compressed{0};
        std::vector<std::string> errors(entries.size());
        auto worker = [&] {
            for (size_t i = next++; i < entries.size(); i = next++) {
                try {
                    Entry& e = entries[i];
                    std::string raw = read_file(e.source);
                    e.original_size = raw.size();
                    fs::path cached = cache / (content_key(raw) + ".br");
                    if (fs::exists(cached)) {
                        e.stored = read_file(cached);
                    } else {
                        e.stored = brotli_compress(raw);
                        write_file_atomically(cached, e.stored);
                        ++compressed;
                    }
                    if (!worth_compressing(raw.size(), e.stored.size())) {
                        e.stored = std::move(raw);
                        e.raw = true;
                    }
                } catch (const std::exception& ex) {
                    errors[i] = ex.what();
                }
            }
        };
        unsigned n = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < n; ++t) pool.emplace_back(worker);
        for (auto& t : pool) t.join();
        for (const auto& err : errors)
            if (!err.empty()) throw std::runtime_error(err);

        std::string blob;
        std::ostringstream index;
        uint64_t total_raw = 0;
        size_t stored_raw = 0;
        for (Entry& e : entries) {
            while (blob.size() % 16) blob.push_back('\0');
            e.offset = blob.size();
            blob += e.stored;
            total_raw += e.original_size;
            index << "{" << cxx_literal(e.path) << ", " << e.offset << "u, " << e.stored.size() << "u, " << e.original_size
                  << "u, " << (e.raw ? "true" : "false") << "},\n";
            if (e.raw) ++stored_raw;
        }
        // An empty blob would make the symbol ranges meaningless; keep one padding block.
        if (blob.empty()) blob.assign(16, '\0');

        const fs::path bin = output / "assets.bin";
        write_if_changed(bin, blob);
        write_if_changed(output / "assets_index.inc", index.str());
        std::ostringstream as;
        as << "/* Embeds the compressed web UI; generated by korvane-assetpack. */\n"
           << "    .section .rodata.korvane_assets,\"a\"\n"
           << "    .balign 16\n"
           << "    .globl korvane_assets_blob\n"
           << "korvane_assets_blob:\n"
           << "    .incbin \"" << fs::absolute(bin).string() << "\"\n"
           << "    .globl korvane_assets_blob_end\n"
           << "korvane_assets_blob_end:\n"
           << "    .section .note.GNU-stack,\"\",@progbits\n";
        write_if_changed(output / "assets.S", as.str());

        std::cout << "assetpack: " << entries.size() << " files (" << stored_raw << " stored as they are), " << total_raw
                  << " bytes, " << blob.size() << " stored, " << compressed.load() << " compressed now\n";
    } catch (const std::exception& ex) {
        std::cerr << "assetpack: " << ex.what() << "\n";
        return 1;
    }
    return 0;
}
