/*
 * Shares out indices among threads through one atomic counter, so a slow index does not hold up
 * the others. The calling thread works too, and the call returns after every thread has been
 * joined.
 */
#include "parallel.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace artgen {

unsigned worker_count() {
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 2 : n;
}

void parallel_rows(int n, const std::function<void(int)>& fn) {
    unsigned workers = std::min<unsigned>(worker_count(), unsigned(n > 0 ? n : 1));
    std::atomic<int> next{0};
    std::exception_ptr error;
    std::mutex error_mutex;
    auto run = [&] {
        try {
            for (int i; (i = next.fetch_add(1)) < n;) fn(i);
        } catch (...) {
            std::lock_guard lock(error_mutex);
            if (!error) error = std::current_exception();
            // Pushes the counter to the end so no further indices start; calls already running
            // still finish. The first error is rethrown after the joins.
            next = n;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t) threads.emplace_back(run);
    run();
    for (auto& t : threads) t.join();
    if (error) std::rethrow_exception(error);
}

void parallel_tasks(const std::vector<std::function<void()>>& tasks) {
    parallel_rows(int(tasks.size()), [&](int i) { tasks[std::size_t(i)](); });
}

}  // namespace artgen
