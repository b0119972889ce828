#pragma once
// Colour arithmetic of the canvas-drawn widgets and the animated title.
// Colours are "#rrggbb" texts; the arithmetic reads only that form.

#include <array>
#include <string>

#include "vx/rgb.hpp"

namespace vx::app {

// c1 + (c2 - c1) * t per component, cut toward zero; text that is not
// "#rrggbb" counts as black.
std::string _blend_hex(const std::string& c1, const std::string& c2, double t);

// Each component times `factor`, cut toward zero, at most 255; anything but
// "#" and six hexadecimal digits comes back unchanged (colour names too).
std::string adjust_brightness(const std::string& colour, double factor);

// start + (end - start) * t per channel, truncated.
Rgb _blend(const Rgb& start, const Rgb& end, double t);

// The title's colours for letter `index` at `phase`: the main label's blend
// of cyan and magenta and the glow at 30 per cent of it, as "#rrggbb".
struct TitleLetterColours {
    std::string main;
    std::string glow;
};
TitleLetterColours title_letter_colours(double phase, int index);

}  // namespace vx::app
