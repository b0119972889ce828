#pragma once
// The driver-port text rule every program applies to a port an operator
// typed, chose or stored.

#include <string>
#include <string_view>

namespace vx {

// Trimmed, double quotes stripped from both ends and trimmed again, trailing
// colons removed; then "auto", "(auto)", "none" (any case) and empty give "",
// COM<digits> (upper-cased when `windows`), \\.\COM<digits> and a /dev/ path
// pass as cleaned, and anything else gives "".
std::string serial_port_name(std::string_view text, bool windows);
// As above for the platform this runs on.
std::string serial_port_name(std::string_view text);
// The clean-up alone, for the callers that know further names.
std::string serial_port_cleaned(std::string_view text);

}  // namespace vx
