#pragma once
// The best wall and CPU time of `runs` calls of one piece of work: on a
// shared machine the minimum is the steadiest figure.

#include <algorithm>
#include <chrono>
#include <functional>

#include "process_cpu.hpp"

namespace vx::bench {

struct BestOf {
    double wall_ms = 1e18;
    double cpu_ms = 1e18;
    bool ok = true;  // false once a call failed (the calls stop there)
};

inline BestOf best_of(int runs, const std::function<bool()>& work) {
    BestOf best;
    for (int i = 0; i < runs; ++i) {
        const double c0 = process_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        if (!work()) {
            best.ok = false;
            break;
        }
        best.wall_ms = std::min(best.wall_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        best.cpu_ms = std::min(best.cpu_ms, process_cpu_ms() - c0);
    }
    return best;
}

}  // namespace vx::bench
