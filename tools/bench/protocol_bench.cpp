// App-protocol answer time for the largest file stored as it is (a picture) and for the largest
// file stored as a Brotli stream (a script or model): cold (no cache: decompressed on every
// request where needed), cached (the bounded cache of decompressed files), and the reference, a
// plain in-memory copy of the same bytes. "Answer" includes one pass over the answer's bytes, as
// the web view makes when it reads them, so that an answer served in place is not free by
// construction. Prints medians in microseconds, throughput and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "assets/app_protocol.hpp"
#include "assets/asset_table.hpp"

using namespace korvane::assets;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double median_us(int rounds, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
        auto a = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// One read of every 64-byte line, the least any reader of the bytes does.
size_t touch(std::string_view bytes) {
    size_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 64) sum += static_cast<unsigned char>(bytes[i]);
    return sum;
}

void measure(const AssetTable& table, const AssetEntry& entry, const char* kind) {
    const std::string path = entry.path;
    const std::string bytes = table.decompress(entry);
    const int rounds = 101;
    volatile size_t sink = 0;
    const double reference = median_us(rounds, [&] {
        std::string copy(bytes);
        sink = sink + touch(copy);
    });
    AppProtocol cold(table, 0);
    const double uncached = median_us(rounds, [&] { sink = sink + touch(cold.serve(path).body.bytes); });
    AppProtocol warm(table, 64u * 1024u * 1024u);
    warm.serve(path);
    const double cached = median_us(rounds, [&] { sink = sink + touch(warm.serve(path).body.bytes); });
    const auto mb_s = [&](double us) { return static_cast<double>(bytes.size()) / us; };  // bytes/us = MB/s

    std::printf("%s\t%s\t%llu bytes (%llu stored%s)\n", kind, path.c_str(), static_cast<unsigned long long>(entry.original_size),
                static_cast<unsigned long long>(entry.stored_size), entry.stored_raw ? ", as it is" : ", Brotli");
    std::printf("  reference copy\t%8.1f us\t%8.0f MB/s\n", reference, mb_s(reference));
    std::printf("  protocol cold\t%8.1f us\t%8.0f MB/s\tratio %.2f\n", uncached, mb_s(uncached), uncached / reference);
    std::printf("  protocol cached\t%8.1f us\t%8.0f MB/s\tratio %.2f\n", cached, mb_s(cached), cached / reference);
}

}  // namespace

int main() {
    const auto& table = AssetTable::embedded();
    const AssetEntry* largest_raw = nullptr;
    const AssetEntry* largest_packed = nullptr;
    for (const auto& e : table.entries()) {
        auto& slot = e.stored_raw ? largest_raw : largest_packed;
        if (!slot || e.original_size > slot->original_size) slot = &e;
    }
    if (largest_raw) measure(table, *largest_raw, "largest file stored as it is");
    if (largest_packed) measure(table, *largest_packed, "largest compressed file");
    return 0;
}
