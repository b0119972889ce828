#pragma once
// The CPU time the process has used, in milliseconds: the figure the GUI
// benchmarks print, steadier than wall time on a machine others share.

#include <time.h>

namespace vx::bench {

inline double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace vx::bench
