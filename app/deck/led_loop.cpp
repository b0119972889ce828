#include "led_loop.hpp"

namespace vx::app {

// The frame logic comes with the LED output loop's own work; until then the
// loop does not run and the deck keeps what the service shows.
void LedLoop::start_pulse_engine() {}

void LedLoop::stop() {
    ticker_->stop();
    sender_.stop();
}

void LedLoop::all_off() {}

}  // namespace vx::app
