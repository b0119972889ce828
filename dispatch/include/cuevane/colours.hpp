#pragma once
// Colours as the dispatcher handles them: texts "r,g,b" of decimal whole
// numbers (not clamped), read from whatever a data file holds.

#include <optional>
#include <string>

#include "vx/json_io.hpp"

namespace vx::cuevane {

// "255,0,0" from "255,0,0|0,0,255", "[255, 0, 0]", [255, 0, 0] or "#ff0000";
// nothing for empty values and texts that are none of these.
std::optional<std::string> _normalize_color(const json& value);

}  // namespace vx::cuevane
