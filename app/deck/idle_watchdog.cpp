#include "idle_watchdog.hpp"

namespace vx::app {

// Attract mode comes with the LED output loop's work; until then the watchdog
// does not run.
void IdleWatchdog::start_idle_watchdog() {}

}  // namespace vx::app
