/*
 * Compares the time of the last activity with the clock on a repeating timer, and starts attract
 * mode through the LED loop once the gap is long enough. Activity resets that time and ends the
 * mode.
 */
#include "idle_watchdog.hpp"

#include "guarded.hpp"
#include "led_loop.hpp"

namespace vx::app {

void IdleWatchdog::start_idle_watchdog() {
    ticker_->start(INTERVAL_MS, [this] { guarded("idle watchdog", [this] { idle_watchdog_loop(); }); });
    guarded("idle watchdog", [this] { idle_watchdog_loop(); });
}

void IdleWatchdog::idle_watchdog_loop() {
    const Modes& m = state_.modes;
    if (m.force_exit.load()) {
        ticker_->stop();
        return;
    }
    if (m.test_window_open || m.diag_mode) return;
    const EffectsRuntime& fx = state_.effects;
    if (fx.enabled && fx.effects_engine) return;
    // Strictly more: a gap of exactly 600 s waits for the next check.
    if (clock_() - m.last_activity_ts > IDLE_SECONDS && !m.attract_active) loop_.start_attract_mode();
}

void IdleWatchdog::note_activity() {
    state_.modes.last_activity_ts = clock_();
    if (state_.modes.attract_active) {
        state_.modes.attract_active = false;
        loop_.apply_settings_to_hardware();
    }
}

}  // namespace vx::app
