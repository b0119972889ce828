/*
 * Computes hover, blend and title colours channel by channel, converting between "#rrggbb" text
 * and integers through the led helpers. Fractions are cut off, not rounded.
 */
#include "widget_colours.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "colour_text.hpp"

namespace vx::app {

std::string _blend_hex(const std::string& c1, const std::string& c2, double t) {
    const auto a = led::_hex_to_rgb(json(c1));
    const auto b = led::_hex_to_rgb(json(c2));
    led::Rgb out{};
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(a[i] + (b[i] - a[i]) * t);
    return led::_rgb_to_hex(out);
}

std::string adjust_brightness(const std::string& colour, double factor) {
    // Anything else is returned as given, since the conversion would treat a name as black.
    if (colour.size() != 7 || colour[0] != '#') return colour;
    for (std::size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(colour[i]))) return colour;
    const auto rgb = led::_hex_to_rgb(json(colour));
    led::Rgb out{};
    for (int i = 0; i < 3; ++i) out[i] = std::min(255, static_cast<int>(rgb[i] * factor));
    return led::_rgb_to_hex(out);
}

Rgb _blend(const Rgb& start, const Rgb& end, double t) {
    Rgb out{};
    for (int i = 0; i < 3; ++i) out[i] = static_cast<int>(start[i] + (end[i] - start[i]) * t);
    return out;
}

TitleLetterColours title_letter_colours(double phase, int index) {
    // Maps the sine from -1..1 to 0..1, so the blend stays between cyan and magenta. Each letter
    // runs 0.35 radians ahead of the previous one.
    const double t = (std::sin(phase + 0.35 * index) + 1.0) / 2.0;
    const Rgb main = _blend({0, 229, 255}, {255, 0, 85}, t);
    Rgb glow{};
    for (int i = 0; i < 3; ++i) glow[i] = static_cast<int>(main[i] * 0.3);
    return {led::_rgb_to_hex(main), led::_rgb_to_hex(glow)};
}

}  // namespace vx::app
