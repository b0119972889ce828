#pragma once
// Asks the service for its status once a second and keeps the status strip's
// texts in the shared model; announces a change as
// AppEvents::service_status_changed through the callback it is given.
// Widget-free; it owns its timer.

#include <functional>
#include <memory>

#include "AppState.hpp"
#include "Ticker.hpp"

namespace vx::app {

class StatusPoller {
public:
    StatusPoller(AppState& state, std::unique_ptr<Ticker> ticker, std::function<void()> changed = {})
        : state_(state), ticker_(std::move(ticker)), changed_(std::move(changed)) {}
    ~StatusPoller() { stop(); }

    // Starts polling (the start-up's status step).
    void update_status_loop();
    void stop() { ticker_->stop(); }

    Ticker& ticker() { return *ticker_; }

private:
    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    std::function<void()> changed_;
};

}  // namespace vx::app
