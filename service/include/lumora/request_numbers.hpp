#pragma once
// Whole numbers in the values that reach the service from outside (command
// line, environment, settings file, requests). Text is read by the common
// locale-independent reader.

#include "vx/json_io.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vx::lumora {

// The value's text, trimmed, read as a decimal integer. A JSON number with a
// fraction part (230400.0), a boolean or null give nothing.
std::optional<int> _maybe_int(const json& value);
std::optional<int> _maybe_int(std::string_view text);
std::optional<int> _maybe_int(const std::string& text);

// A whole number from a JSON number (fraction dropped) or a text of digits.
std::optional<int> json_whole_number(const json& value);

// A count above MAX_LED_COUNT: a JSON integer or number, or a text of digits
// however long (too long even for 64 bits is above it too).
bool above_led_maximum(std::string_view text);
bool above_led_maximum(const json& value);

}  // namespace vx::lumora
