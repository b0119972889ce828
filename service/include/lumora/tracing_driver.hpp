#pragma once
// Wraps the service's driver when driver tracing is on and prints one line per
// shown frame, reconnect and close:
//   2024-05-01 12:00:00 [Lumora][DRV] show(changed=2 sample=[(0, (255, 0, 0)), (1, (0, 0, 255))])
//   2024-05-01 12:00:00 [Lumora][DRV] show(set_all=(0, 0, 0))
//   2024-05-01 12:00:00 [Lumora][DRV] reconnect(port='COM3')      (port=None: automatic)
// Everything else, the attributes included, comes from the wrapped driver.

#include "lumora/led_driver.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace vx::lumora {

class TracingDriver : public LedDriver {
public:
    explicit TracingDriver(std::unique_ptr<LedDriver> inner);

    void set(int index, const Rgb& colour) override;
    void set_all(const Rgb& colour) override;
    bool show() override;
    bool reconnect(const std::optional<std::string>& port) override;
    bool is_connected() const override { return inner_->is_connected(); }
    void close() override;

    int led_count() const override { return inner_->led_count(); }
    std::string mode() const override { return inner_->mode(); }
    std::optional<std::string> ser() const override { return inner_->ser(); }
    int baud() const override { return inner_->baud(); }
    std::optional<std::string> last_port() const override { return inner_->last_port(); }
    std::optional<std::string> last_error() const override { return inner_->last_error(); }
    std::optional<std::string> last_hint() const override { return inner_->last_hint(); }
    DriverSnapshot status() const override { return inner_->status(); }

    static constexpr std::size_t SAMPLE_SIZE = 6;

private:
    std::unique_ptr<LedDriver> inner_;
    std::vector<std::pair<int, Rgb>> changed_;  // in the order first set since the last show
    std::optional<Rgb> set_all_;
};

}  // namespace vx::lumora
