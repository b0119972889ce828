#pragma once
// The CPU time the process has used, in milliseconds: the figure the GUI
// benchmarks print, steadier than wall time on a machine others share; and
// the calling thread's alone, for work the window does not wait for (a
// worker thread's time counts in the process's, not in the GUI thread's).

#include <time.h>

namespace vx::bench {

inline double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

inline double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

}  // namespace vx::bench
