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

// Ctrl+C and termination requests. `block_stop_signals` must run on the main
// thread before the service's threads start, so that they inherit it and only
// the main thread's wait (or the tray's watcher) sees the requests. On
// Windows they are Ctrl+C, Ctrl+Break and the closing of a console the
// service has, and, through a hidden window of the main thread, a close
// request (taskkill without /f) and the end of the user's session.
void block_stop_signals();
// Waits up to `timeout`; true when a stop was requested. On Windows it also
// delivers the hidden window's messages while it waits; the caller ends the
// process as soon as it returns true, since after the session's end the
// system may end it at any moment.
bool wait_for_stop_signal(std::chrono::milliseconds timeout);

}  // namespace vx::lumora
