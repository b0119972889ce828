#pragma once
// Hexadecimal colour digits, read the one way every "#rrggbb" form uses.

#include <array>
#include <optional>
#include <string_view>

#include "vx/rgb.hpp"

namespace vx {

// The value of one hexadecimal digit (either case), -1 for any other character.
int hex_digit(char c);
// Exactly six hexadecimal digits as red, green and blue ("ff8000" is 255, 128,
// 0); nothing for any other text.
std::optional<Rgb> read_hex_rgb(std::string_view six_digits);

}  // namespace vx
