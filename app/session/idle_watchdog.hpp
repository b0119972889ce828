#pragma once
// Starts the built-in attract mode after the operator has been idle for more
// than 600 s (checked every 5 s, only while the effects engine is off), and
// ends it on activity. Widget-free; it owns its timer and takes its clock.

#include <memory>

#include "AppState.hpp"
#include "Ticker.hpp"

namespace vx::app {

class LedLoop;

class IdleWatchdog {
public:
    static constexpr int INTERVAL_MS = 5000;
    static constexpr double IDLE_SECONDS = 600.0;

    IdleWatchdog(AppState& state, LedLoop& loop, std::unique_ptr<Ticker> ticker, Clock clock = system_seconds)
        : state_(state), loop_(loop), ticker_(std::move(ticker)), clock_(std::move(clock)) {}
    ~IdleWatchdog() { stop(); }

    // Runs one check at once, then one every 5 s.
    void start_idle_watchdog();
    void idle_watchdog_loop();
    void stop() { ticker_->stop(); }
    // The operator did something (a key, a mouse button, a controller
    // press): the idle time restarts, and a running attract mode ends with APPLY.
    void note_activity();

    Ticker& ticker() { return *ticker_; }

private:
    AppState& state_;
    LedLoop& loop_;
    std::unique_ptr<Ticker> ticker_;
    Clock clock_;
};

}  // namespace vx::app
