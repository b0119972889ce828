/*
 * Keeps the part of an LED driver that is independent of the hardware: the pixel buffer, the
 * connection state and the timing of reconnects. Colours collect in the buffer until show() hands
 * all of it to write_frame(), and attempt_allowed() asks the backoff whether a port may be tried
 * yet.
 */
#include "lumora/led_driver.hpp"

#include <algorithm>
#include <cmath>

namespace vx::lumora {

DriverSnapshot LedDriver::status() const {
    DriverSnapshot s;
    s.connected = is_connected();
    s.mode = mode();
    s.ser = ser();
    s.baud = baud();
    s.last_port = last_port();
    s.last_error = last_error();
    s.last_hint = last_hint();
    return s;
}

// Doubles up to the fourth failure: 2, 4, 8, then 16 seconds, or less where MAX_SECONDS is lower.
// The permission floor comes after that cap, so it wins over it.
double ReconnectBackoff::delay_after(int failures, bool permission) {
    const double delay = std::min(std::pow(2.0, std::min(failures, 4)), MAX_SECONDS);
    return permission ? std::max(delay, PERMISSION_SECONDS) : delay;
}

void ReconnectBackoff::failed(double now, bool permission) {
    ++failures_;
    next_attempt_ = now + delay_after(failures_, permission);
}

void ReconnectBackoff::nothing_to_try(double now) {
    ++failures_;
    next_attempt_ = now + NO_PORT_SECONDS;
}

void ReconnectBackoff::reset() {
    failures_ = 0;
    next_attempt_ = 0.0;
}

BufferedDriver::BufferedDriver(int led_count, std::string closed_mode, Clock clock)
    : pixels(static_cast<std::size_t>(std::max(led_count, 0)), Rgb{0, 0, 0}),
      mode_(closed_mode),
      closed_mode_(std::move(closed_mode)),
      clock_(std::move(clock)) {}

void BufferedDriver::set(int index, const Rgb& colour) {
    if (index >= 0 && index < led_count()) pixels[static_cast<std::size_t>(index)] = stored(colour);
}

void BufferedDriver::set_all(const Rgb& colour) { std::fill(pixels.begin(), pixels.end(), stored(colour)); }

bool BufferedDriver::show() {
    if (!output_open()) return false;
    return write_frame(pixels);
}

// Does not clear the last error, hint or backoff, so status() can still tell why a connection
// ended.
void BufferedDriver::close() {
    close_output();
    ser_.reset();
    mode_ = closed_mode_;
}

bool BufferedDriver::attempt_allowed(const std::string& port, bool forced) {
    // Failures on one port say nothing about another, so a new name starts with a cleared backoff.
    if (!last_port_ || *last_port_ != port) backoff_.reset();
    last_port_ = port;
    return forced || backoff_.due(clock_());
}

void BufferedDriver::opened(std::string mode, std::optional<std::string> ser) {
    mode_ = std::move(mode);
    ser_ = std::move(ser);
    last_error_.reset();
    last_hint_.reset();
    backoff_.reset();
}

}  // namespace vx::lumora
