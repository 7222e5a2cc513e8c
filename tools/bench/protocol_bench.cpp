// App-protocol answer time for the largest file of the asset table: cold (decompressed on every
// request), cached (the bounded cache of decompressed files), and the reference, a plain in-memory
// copy of the same bytes. Prints medians in microseconds and the ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/app_protocol.hpp"
#include "assets/asset_table.hpp"

using namespace korvane::assets;
using Clock = std::chrono::steady_clock;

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

int main() {
    const auto& table = AssetTable::embedded();
    const AssetEntry* largest = nullptr;
    for (const auto& e : table.entries())
        if (!largest || e.original_size > largest->original_size) largest = &e;
    const std::string path = largest->path;
    const std::string bytes = table.decompress(*largest);
    const int rounds = 41;

    volatile size_t sink = 0;
    double reference = median_us(rounds, [&] {
        std::string copy(bytes);
        sink = sink + copy.size();
    });
    AppProtocol cold(table, 0);
    double uncached = median_us(rounds, [&] { sink = sink + cold.serve(path).body->size(); });
    AppProtocol warm(table, 64u * 1024u * 1024u);
    warm.serve(path);
    double cached = median_us(rounds, [&] { sink = sink + warm.serve(path).body->size(); });

    std::printf("file\t%s\t%llu bytes (%llu stored)\n", path.c_str(),
                static_cast<unsigned long long>(largest->original_size),
                static_cast<unsigned long long>(largest->stored_size));
    std::printf("reference copy\t%.1f us\n", reference);
    std::printf("protocol cold\t%.1f us\tratio %.2f\n", uncached, uncached / reference);
    std::printf("protocol cached\t%.1f us\tratio %.2f\n", cached, cached / reference);
    return 0;
}
