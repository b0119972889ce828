#pragma once
// The canonical driver-port text the service stores, reports and writes to
// the settings file.

#include "vx/json_io.hpp"

#include <string>
#include <string_view>

namespace vx::lumora {

// "" for automatic choice, the emulator token, a COM name (upper-cased on
// Windows), a \\.\COMn device path or a /dev/ path. Anything else is
// automatic choice.
std::string _normalize_serial_port(const json& value);
std::string _normalize_serial_port(std::string_view text);
std::string _normalize_serial_port(const std::string& text);
std::string _normalize_serial_port(std::string_view text, bool windows);

}  // namespace vx::lumora
