#pragma once
// Polls the game controllers: presses light the effects engine and count as
// the operator's activity. Widget-free; it owns its timer and takes its clock.

#include <memory>

#include "AppState.hpp"
#include "Ticker.hpp"

namespace vx::app {

class InputPoller {
public:
    InputPoller(AppState& state, std::unique_ptr<Ticker> ticker, Clock clock = system_seconds)
        : state_(state), ticker_(std::move(ticker)), clock_(std::move(clock)) {}
    ~InputPoller() { stop(); }

    // Opens the controllers the game-input library sees.
    void refresh_joysticks();
    // Starts polling (the start-up's input step).
    void check_inputs();
    void stop() { ticker_->stop(); }

    Ticker& ticker() { return *ticker_; }

private:
    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    Clock clock_;
};

}  // namespace vx::app
