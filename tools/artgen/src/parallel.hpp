#pragma once
#include <functional>
#include <vector>

namespace artgen {

// Runs fn(i) for i in [0, n) on all cores. Each index is independent, so the
// result does not depend on scheduling.
void parallel_rows(int n, const std::function<void(int)>& fn);
// Runs independent tasks on all cores.
void parallel_tasks(const std::vector<std::function<void()>>& tasks);
unsigned worker_count();

}  // namespace artgen
