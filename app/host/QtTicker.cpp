/*
 * Runs a callback periodically on a QTimer, with each tick inside the guarded call.
 */
#include "QtTicker.hpp"

#include <QTimer>

#include "guarded.hpp"

namespace vx::app {

namespace {

class QtTicker : public Ticker {
public:
    void start(int interval_ms, std::function<void()> tick) override {
        // Without this, a second start would leave the earlier callback connected and both would
        // run on each timeout.
        QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { guarded("timer", tick); });
        timer_.start(interval_ms);
    }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<Ticker> make_qt_ticker() { return std::make_unique<QtTicker>(); }

}  // namespace vx::app
