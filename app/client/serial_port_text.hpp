#pragma once
// The serial-port text rule the desktop application applies to a chosen or
// stored driver port.

#include <optional>
#include <string>

#include "vx/json_io.hpp"

namespace vx::app {

// Trimmed, double quotes stripped from both ends, trailing colons removed;
// "auto", "(auto)", "none" and empty give nothing (automatic); COM<digits>
// (upper-cased on Windows), \\.\COM<digits> and a /dev/ path that names a
// device (it stays under /dev/ once resolved) pass, as written; anything else
// is rejected (nothing). Null gives nothing; other values are read as text.
std::optional<std::string> _normalize_serial_port(const json& value);

}  // namespace vx::app
