/*
 * Converts colours between six hex digits and decimal text: "ff8000" reads as 255, 128, 0 and is
 * written "255,128,0". A leading "#", another length or a non-hex character gives no colour.
 */
#include "vx/hex_rgb.hpp"

namespace vx {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Rgb> read_hex_rgb(std::string_view s) {
    if (s.size() != 6) return std::nullopt;
    Rgb rgb{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int hi = hex_digit(s[2 * i]), lo = hex_digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        rgb[i] = hi * 16 + lo;
    }
    return rgb;
}

std::string rgb_text(const Rgb& rgb) {
    return std::to_string(rgb.r) + "," + std::to_string(rgb.g) + "," + std::to_string(rgb.b);
}

}  // namespace vx
