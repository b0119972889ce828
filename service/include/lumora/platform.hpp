#pragma once
// The few platform facilities the service needs beyond its libraries. Windows
// pieces live behind _WIN32 and do nothing elsewhere.

#include <chrono>

#include "vx/platform_info.hpp"  // is_windows, is_wsl, has_display, attach_windows_console

namespace vx::lumora {

// Raises the soft limit of open files to the hard limit, so that many
// connections at once do not run the listener out of descriptors. Elsewhere
// than POSIX nothing; failures are silent.
void raise_open_file_limit();
// The soft limit of open files; 0 where there is none to speak of (Windows)
// or it cannot be read.
int open_file_limit();

// Ctrl+C and termination requests. `block_stop_signals` must run before the
// service's threads start, so that they inherit it and only the main thread's
// wait (or the tray's watcher) sees the requests.
void block_stop_signals();
// Waits up to `timeout`; true when a stop was requested.
bool wait_for_stop_signal(std::chrono::milliseconds timeout);

}  // namespace vx::lumora
