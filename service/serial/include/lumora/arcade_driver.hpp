#pragma once
// The serial LED board driver: one colour per LED, written as one Adalight
// frame per show(), with automatic port choice, WSL COM-name mapping and a
// back-off between failed connection attempts.

#include "lumora/led_driver.hpp"
#include "vx/pinmap.hpp"
#include "vx/platform_info.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::lumora {

inline constexpr const char* DEFAULT_PORT = "COM3";
inline constexpr int DEFAULT_BAUD = 230400;
inline constexpr int DEFAULT_LEDS = 30;
inline constexpr const char* BUTTON_ORDER = "BRG";
inline constexpr const char* TRACKBALL_ORDER = "GRB";
// The LED whose chip takes green, red, blue whatever the profile calls it.
inline constexpr int TRACKBALL_INDEX = 16;

// The board table of the standard 17-LED deck (the service's STANDARD17 profile).
extern const PinMap PIN_MAP;

// Trimmed port name; under WSL (never on Windows) COMn with n >= 1 becomes
// /dev/ttyS(n-1). An empty port comes back unchanged.
std::string _normalize_port(std::string_view port);
std::string _normalize_port(std::string_view port, bool windows, bool wsl);
// ARCADE_DRIVER_DISABLE, trimmed, is exactly "1".
bool _driver_disabled();

// DTR level the environment asks for (ARCADE_DRIVER_DTR, else LUMORA_DRIVER_DTR).
bool _dtr_wanted();
// Settle time after opening, from ARCADE_DRIVER_CONNECT_DELAY (seconds, at most 2).
double _connect_delay_seconds();

// Appends one Adalight frame for `pixels` to `out` (which is cleared first):
// "Ada", count-1 high and low, checksum, then each LED blue, red, green
// (green, red, blue for the trackball index). Components are clamped to 0..255.
void build_adalight_frame(const std::vector<Rgb>& pixels, std::vector<std::uint8_t>& out);

// What the driver takes from its surroundings; tests replace the clock, the
// sleep, the port listing and the console.
struct ArcadeHooks {
    // Monotonic seconds.
    std::function<double()> now;
    std::function<void(double seconds)> sleep;
    std::function<std::vector<std::string>()> list_ports;
    // One console line (without the newline).
    std::function<void(const std::string&)> print;
    static ArcadeHooks system();
};

class Arcade : public BufferedDriver {
public:
    Arcade(std::optional<std::string> port = std::nullopt, std::optional<int> baud = std::nullopt,
           int led_count = DEFAULT_LEDS);
    Arcade(std::optional<std::string> port, std::optional<int> baud, int led_count, ArcadeHooks hooks);
    ~Arcade() override;
    Arcade(const Arcade&) = delete;
    Arcade& operator=(const Arcade&) = delete;

    bool reconnect(const std::optional<std::string>& port) override;

    bool _connect_serial(const std::optional<std::string>& port, int baud, bool force);
    bool _serial_write();

    // The name-to-index table this driver was built for.
    PinMap LEDS = PIN_MAP;

protected:
    bool output_open() const override;
    bool write_frame(const std::vector<Rgb>& pixels) override;
    void close_output() override;

private:
    struct Port;

    void set_disabled_state();
    void note_open_failure(const std::string& port, const std::string& kind, const std::string& text,
                           bool permission);

    ArcadeHooks hooks_;
    std::unique_ptr<Port> port_;

    std::optional<double> last_fail_log_at_;
    std::string last_fail_log_key_;
    std::optional<double> last_write_fail_at_;
    bool hint_printed_ = false;

    std::vector<std::uint8_t> frame_;
};

}  // namespace vx::lumora
