#pragma once
// A repeating timer as the loops of the application see it. Each loop (LED
// output, input poll, idle watchdog, status poll) owns one; the program gives
// it a toolkit timer on the GUI thread, tests give it a ManualTicker and fire
// it themselves, with a clock of their own.

#include <functional>
#include <memory>

namespace vx::app {

class Ticker {
public:
    virtual ~Ticker() = default;
    // (Re)starts: `tick` runs every `interval_ms` until stop().
    virtual void start(int interval_ms, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

using TickerFactory = std::function<std::unique_ptr<Ticker>()>;

// Fires only when a test says so.
class ManualTicker : public Ticker {
public:
    void start(int interval_ms, std::function<void()> tick) override {
        interval_ms_ = interval_ms;
        tick_ = std::move(tick);
    }
    void stop() override { tick_ = nullptr; }
    bool active() const override { return static_cast<bool>(tick_); }
    int interval_ms() const { return interval_ms_; }
    // Runs one tick when started; false when stopped.
    bool fire() {
        if (!tick_) return false;
        auto tick = tick_;  // the tick may stop or restart the ticker
        tick();
        return true;
    }

private:
    int interval_ms_ = 0;
    std::function<void()> tick_;
};

// Seconds since the epoch; loops take one so tests can set the time.
using Clock = std::function<double()>;
double system_seconds();

}  // namespace vx::app
