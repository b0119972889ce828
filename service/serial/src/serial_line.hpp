#pragma once
// Line controls Asio does not offer: DTR, buffer reset, and baud rates outside
// the standard table. Each answers false when the port refuses.

#include <asio/serial_port.hpp>

namespace vx::lumora::serial_line {

bool set_dtr(asio::serial_port& port, bool on);
bool reset_buffers(asio::serial_port& port);
// Sets a rate the termios table lacks (250000, ...).
bool set_custom_baud(asio::serial_port& port, int baud);

}  // namespace vx::lumora::serial_line
