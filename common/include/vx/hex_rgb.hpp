#pragma once
// The colour texts of the files and messages: hexadecimal digits, read the
// one way every "#rrggbb" form uses, and the "r,g,b" slot text.

#include <optional>
#include <string>
#include <string_view>

#include "vx/rgb.hpp"

namespace vx {

// The value of one hexadecimal digit (either case), -1 for any other character.
int hex_digit(char c);
// Exactly six hexadecimal digits as red, green and blue ("ff8000" is 255, 128,
// 0); nothing for any other text.
std::optional<Rgb> read_hex_rgb(std::string_view six_digits);

// "r,g,b" in whole numbers, as written ("255,128,0").
std::string rgb_text(const Rgb& rgb);

}  // namespace vx
