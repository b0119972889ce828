#pragma once
// Colour texts of the desktop application: the "#rrggbb" form the widgets
// use, the "r,g,b" slot form of the data files, and the loose reader the
// previews use for values found in game records.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app::led {

using vx::Rgb;

inline constexpr Rgb BLACK{0, 0, 0};

// "#" and two lower-case hexadecimal digits per component (each cut to 0..255).
std::string _rgb_to_hex(int r, int g, int b);
std::string _rgb_to_hex(const Rgb& rgb);

// Every leading "#" removed, the next six characters read as three hex pairs;
// black on any failure (too short, not hexadecimal, not text).
Rgb _hex_to_rgb(const json& text);

// A slot colour: "#rrggbb", "r,g,b" (decimal, fractions cut, clamped) or a
// list of at least three numbers; nothing for anything else.
std::optional<Rgb> _coerce_rgb_slot(const json& value);

// "r,g,b"; a value that gives no colour is written "0,0,0".
std::string _format_rgb_slot(const json& value);
std::string _format_rgb_slot(const Rgb& rgb);

// Colour names of the windowing toolkit ("red", "darkorange", ...). The
// application installs a resolver at start; without one names give nothing.
using ColourNameResolver = std::function<std::optional<Rgb>(std::string_view name)>;
void set_colour_name_resolver(ColourNameResolver resolver);

// The loose reader: "#rrggbb" text, or nothing. Only the part before the first
// "|" counts; "", "-", "none", "off", "null" and "n/a" mean no colour; a
// seven-character "#..." is passed through untested; "r,g,b" is read as whole
// numbers and clamped; other text is looked up as a colour name.
std::optional<std::string> _vyra_parse_color(const json& value);

}  // namespace vx::app::led
