#pragma once
// The LED output loop: every tick it works out what the deck shows (game
// colours, pulses, attract mode, effects) and hands the frame to the hardware
// sender. Widget-free; it owns its timer and takes its clock.

#include <memory>

#include "AppState.hpp"
#include "Ticker.hpp"
#include "hardware_sender.hpp"

namespace vx::app {

class LedLoop {
public:
    LedLoop(AppState& state, std::unique_ptr<Ticker> ticker, Clock clock = system_seconds)
        : state_(state), ticker_(std::move(ticker)), clock_(std::move(clock)) {}
    ~LedLoop() { stop(); }

    // Starts the loop (the start-up's pulse engine step).
    void start_pulse_engine();
    void stop();
    // Every LED black, on the deck and on the service.
    void all_off();

    HardwareSender& sender() { return sender_; }
    Ticker& ticker() { return *ticker_; }

private:
    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    Clock clock_;
    HardwareSender sender_;
};

}  // namespace vx::app
