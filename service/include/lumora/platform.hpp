#pragma once
// The few platform facilities the service needs beyond its libraries. Windows
// pieces live behind _WIN32 and do nothing elsewhere.

#include <chrono>

#ifdef VX_HAVE_SERIAL_DRIVER
#include "lumora/arcade_driver.hpp"  // _is_windows, _is_wsl
#else
namespace vx {
bool _is_windows();
// WSL_INTEROP or WSL_DISTRO_NAME set and not empty, else a kernel release
// that mentions "microsoft" (any case).
bool _is_wsl();
}  // namespace vx
#endif

namespace vx {

// Always on Windows; elsewhere DISPLAY or WAYLAND_DISPLAY set and not empty.
bool _has_display();

// On Windows: attach to the parent's console or open one, and point the
// standard streams at it. Elsewhere nothing. Failures are silent.
void _ensure_windows_console();

// Raises the soft limit of open files to the hard limit, so that many
// connections at once do not run the listener out of descriptors. Elsewhere
// than POSIX nothing; failures are silent.
void raise_open_file_limit();

// Ctrl+C and termination requests. `block_stop_signals` must run before the
// service's threads start, so that they inherit it and only the main thread's
// wait (or the tray's watcher) sees the requests.
void block_stop_signals();
// Waits up to `timeout`; true when a stop was requested.
bool wait_for_stop_signal(std::chrono::milliseconds timeout);

}  // namespace vx
