#pragma once
// The LED driver interface shared by the serial board driver, the emulator
// (UDP viewer) driver and the tracing wrapper.

#include <array>
#include <optional>
#include <string>

namespace vx {

// An RGB colour as the drivers hold it; components are clamped to 0..255 when
// a frame is sent.
using Rgb = std::array<int, 3>;

// The most LEDs a driver is ever built for. The Adalight header carries the
// count minus one in 16 bits, and no deck has more than a few dozen LEDs; a
// count beyond this (from a request, the command line, the environment or the
// settings file) is refused, so one request cannot make every frame walk
// billions of LEDs or make the next start run out of memory.
inline constexpr int MAX_LED_COUNT = 1024;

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
};

}  // namespace vx
