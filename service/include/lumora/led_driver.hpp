#pragma once
// The LED driver interface shared by the serial board driver, the emulator
// (UDP viewer) driver and the tracing wrapper, and `BufferedDriver`, the base
// that owns what they have in common: the frame buffer, the lifecycle (show
// only while the output is open, close), the status fields the service
// reports, and the one back-off rule between failed connection attempts.
// A driver adds only its protocol: how the output opens, writes a frame and
// closes.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vx/rgb.hpp"

namespace vx::lumora {

// The most LEDs a driver is ever built for. The Adalight header carries the
// count minus one in 16 bits, and no deck has more than a few dozen LEDs; a
// count beyond this (from a request, the command line, the environment or the
// settings file) is refused, so one request cannot make every frame walk
// billions of LEDs or make the next start run out of memory.
inline constexpr int MAX_LED_COUNT = 1024;

// What a driver reports about itself, read in one call.
struct DriverSnapshot {
    bool connected = false;
    std::string mode = "NONE";
    std::optional<std::string> ser;
    int baud = 0;
    std::optional<std::string> last_port;
    std::optional<std::string> last_error;
    std::optional<std::string> last_hint;
};

class LedDriver {
public:
    virtual ~LedDriver() = default;

    // Stores a colour for one LED; an index outside 0..led_count()-1 is ignored.
    virtual void set(int index, const Rgb& colour) = 0;
    virtual void set_all(const Rgb& colour) = 0;
    // Sends the buffer as one frame; true when it went out.
    virtual bool show() = 0;
    // Releases and reopens the output (nothing: choose automatically);
    // true when usable afterwards.
    virtual bool reconnect(const std::optional<std::string>& port) = 0;
    virtual bool is_connected() const = 0;
    virtual void close() = 0;

    virtual int led_count() const = 0;
    // "SERIAL" (port open), "EMULATOR" or "NONE".
    virtual std::string mode() const = 0;
    // Name of the open serial port, nothing when none is open.
    virtual std::optional<std::string> ser() const = 0;
    virtual int baud() const = 0;
    virtual std::optional<std::string> last_port() const = 0;
    virtual std::optional<std::string> last_error() const = 0;
    virtual std::optional<std::string> last_hint() const = 0;

    // Everything above in one reading.
    virtual DriverSnapshot status() const;
};

// Spacing of failed connection attempts, on a seconds clock the driver gives.
class ReconnectBackoff {
public:
    static constexpr double NO_PORT_SECONDS = 10.0;
    static constexpr double MAX_SECONDS = 30.0;
    static constexpr double PERMISSION_SECONDS = 30.0;

    // 2 to the power of the smaller of the failure count and 4 seconds, at
    // most 30 (2, 4, 8, 16, 16, ...); a permission failure waits at least 30.
    static double delay_after(int failures, bool permission);

    // A failed open: one more failure, the next attempt after delay_after.
    void failed(double now, bool permission);
    // No port to try at all: one more failure, the next attempt in 10 s.
    void nothing_to_try(double now);
    // A success, or another port to try: the next attempt may come at once.
    void reset();
    bool due(double now) const { return now >= next_attempt_; }

    int failures() const { return failures_; }
    double next_attempt_at() const { return next_attempt_; }

private:
    int failures_ = 0;
    double next_attempt_ = 0.0;
};

class BufferedDriver : public LedDriver {
public:
    // A seconds clock (monotonic) for the back-off.
    using Clock = std::function<double()>;

    void set(int index, const Rgb& colour) override;
    void set_all(const Rgb& colour) override;
    // Writes the buffer while the output is open; otherwise nothing, false.
    bool show() override;
    bool is_connected() const override { return output_open(); }
    void close() override;

    int led_count() const override { return static_cast<int>(pixels.size()); }
    std::string mode() const override { return mode_; }
    std::optional<std::string> ser() const override { return ser_; }
    int baud() const override { return baud_; }
    std::optional<std::string> last_port() const override { return last_port_; }
    std::optional<std::string> last_error() const override { return last_error_; }
    std::optional<std::string> last_hint() const override { return last_hint_; }

    int failure_count() const { return backoff_.failures(); }
    double next_attempt_at() const { return backoff_.next_attempt_at(); }

    // The frame buffer: exactly led_count() colours, black at first; what a
    // frame does not set keeps its colour from the frame before.
    std::vector<Rgb> pixels;

protected:
    BufferedDriver(int led_count, std::string closed_mode, Clock clock);

    // The protocol of one driver.
    virtual bool output_open() const = 0;
    virtual bool write_frame(const std::vector<Rgb>& pixels) = 0;
    virtual void close_output() = 0;
    // How a stored colour is kept (the emulator clamps as it stores).
    virtual Rgb stored(const Rgb& colour) const { return colour; }

    // Before an attempt on `port`: another port than the last one starts the
    // back-off afresh. True when the attempt may be made now (always when
    // forced).
    bool attempt_allowed(const std::string& port, bool forced);
    void attempt_failed(bool permission) { backoff_.failed(clock_(), permission); }
    void nothing_to_try() { backoff_.nothing_to_try(clock_()); }
    // The output is open: status and back-off say so.
    void opened(std::string mode, std::optional<std::string> ser);
    double now() const { return clock_(); }

    std::string mode_;
    std::optional<std::string> ser_;
    int baud_ = 0;
    std::optional<std::string> last_port_;
    std::optional<std::string> last_error_;
    std::optional<std::string> last_hint_;

private:
    std::string closed_mode_;
    Clock clock_;
    ReconnectBackoff backoff_;
};

}  // namespace vx::lumora
