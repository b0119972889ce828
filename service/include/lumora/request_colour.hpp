#pragma once
// A colour as a request writes it.

#include "lumora/led_driver.hpp"
#include "vx/json_io.hpp"

#include <optional>

namespace vx::lumora {

// [r, g, b], "#rrggbb", "r,g,b" (blanks and brackets allowed; only the part
// before the first "|" counts). Not clamped.
std::optional<Rgb> normalize_color(const json& value);

}  // namespace vx::lumora
