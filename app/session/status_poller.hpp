#pragma once
// The status strip's loop: every 500 ms it asks the service for its status
// (rate-limited by the shared cache), works out the strip's text and colours
// into the shared model, and announces them through `changed` (the window
// emits AppEvents::service_status_changed). Widget-free; it owns its timer.

#include <functional>
#include <memory>

#include "AppState.hpp"
#include "Ticker.hpp"

namespace vx::app {

struct StatusHooks {
    // The launcher's one start-up offer (it may ask the operator and launch).
    std::function<void()> offer;
    std::function<void()> refresh_title;
    // Mirrors the deck on the virtual deck, when one exists.
    std::function<void()> sync_vyra;
    std::function<void()> changed;
};

class StatusPoller {
public:
    static constexpr int INTERVAL_MS = 500;

    StatusPoller(AppState& state, std::unique_ptr<Ticker> ticker, StatusHooks hooks = {}, Clock clock = system_seconds)
        : state_(state), ticker_(std::move(ticker)), hooks_(std::move(hooks)), clock_(std::move(clock)) {}
    ~StatusPoller() { stop(); }

    // Runs the first pass at once, then one every 500 ms.
    void update_status_loop();
    // One pass.
    void pass();
    void stop() { ticker_->stop(); }

    Ticker& ticker() { return *ticker_; }

private:
    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    StatusHooks hooks_;
    Clock clock_;
    // The pace and time-out of a status query, which a probe of a service no
    // longer counted as connected keeps as well.
    static constexpr double QUERY_INTERVAL_S = 0.8;
    static constexpr double QUERY_TIMEOUT_S = 0.25;
    double last_probe_ = -1e9;
};

}  // namespace vx::app
