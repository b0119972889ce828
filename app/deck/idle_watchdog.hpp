#pragma once
// Starts attract mode after the operator has been idle long enough, and ends
// it on activity. Widget-free; it owns its timer and takes its clock.

#include <memory>

#include "AppState.hpp"
#include "Ticker.hpp"

namespace vx::app {

class IdleWatchdog {
public:
    IdleWatchdog(AppState& state, std::unique_ptr<Ticker> ticker, Clock clock = system_seconds)
        : state_(state), ticker_(std::move(ticker)), clock_(std::move(clock)) {}
    ~IdleWatchdog() { stop(); }

    void start_idle_watchdog();
    void stop() { ticker_->stop(); }
    // The operator did something (a key, a mouse button, a controller press).
    void note_activity() { state_.modes.last_activity_ts = clock_(); }

    Ticker& ticker() { return *ticker_; }

private:
    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    Clock clock_;
};

}  // namespace vx::app
