#pragma once
// Colour values as the virtual deck receives them (from the main window's
// snapshots, the hardware pull and the game database) and the still colour a
// snapshot entry paints. Widget-free, so the snapshot rules can be measured
// and tested without a canvas.
//
// A snapshot entry is a bare colour ("#rrggbb", "r,g,b", a colour name, the
// first colour of "a|b|c", or [r, g, b]) or a record:
//   {"color": "#ff0000", "pulse": true, "speed": 1.0,
//    "colors": ["#ff0000", "0,0,255"], "phase": 0.5, "fx_mode": "RAINBOW"}

#include <array>
#include <optional>
#include <string>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app {

// Nothing for an empty value; leading "#"s removed; exactly six hexadecimal
// digits give the three components.
std::optional<Rgb> _hex_to_rgb(const std::optional<std::string>& text);
// Lower-case "#rrggbb", each component clamped to 0..255.
std::string _rgb_to_hex(const Rgb& rgb);
// A list of exactly three numbers (truncated, clamped); nothing otherwise.
std::optional<std::string> _rgb_to_hex(const json& triple);
// The application's loose colour reader, plus a list of three numbers.
std::optional<std::string> _parse_hw_color(const json& value);
// Text through _parse_hw_color; a list of three numbers as whole numbers,
// not clamped.
std::optional<Rgb> _normalize_rgb(const json& value);

// Makes the windowing toolkit's colour names ("red", "darkorange", ...) known
// to the application's colour reader.
void install_qt_colour_names();

// Full saturation and value, each channel times 255 and truncated; hue in 0..1.
Rgb hue_rgb(double hue);

// The colour one snapshot entry paints at its phase; nothing paints off.
std::optional<Rgb> snapshot_entry_colour(const json* entry);

}  // namespace vx::app
