// The board's frame format.

#include "lumora/arcade_driver.hpp"

#include <algorithm>

namespace vx::lumora {

namespace {

// Turns a list of colours into the bytes of one serial frame: a six-byte header, then three
// clamped bytes per LED, in a channel order that depends on the LED's position.
std::uint8_t clamp_byte(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

void build_adalight_frame(const std::vector<Rgb>& pixels, std::vector<std::uint8_t>& out) {
    const std::size_t n = pixels.size();
    // The header carries the count less one: 17 LEDs give hi 0x00, lo 0x10, checksum 0x00 ^ 0x10 ^
    // 0x55 = 0x45, and a frame of 57 bytes.
    const unsigned count = static_cast<unsigned>(n - 1) & 0xFFFFu;
    const auto hi = static_cast<std::uint8_t>(count >> 8);
    const auto lo = static_cast<std::uint8_t>(count & 0xFF);
    out.resize(6 + 3 * n);
    out[0] = 'A';
    out[1] = 'd';
    out[2] = 'a';
    out[3] = hi;
    out[4] = lo;
    out[5] = static_cast<std::uint8_t>(hi ^ lo ^ 0x55);
    std::uint8_t* p = out.data() + 6;
    for (std::size_t i = 0; i < n; ++i, p += 3) {
        const std::uint8_t r = clamp_byte(pixels[i][0]);
        const std::uint8_t g = clamp_byte(pixels[i][1]);
        const std::uint8_t b = clamp_byte(pixels[i][2]);
        if (i == static_cast<std::size_t>(TRACKBALL_INDEX)) {
            p[0] = g;
            p[1] = r;
            p[2] = b;
        } else {
            p[0] = b;
            p[1] = r;
            p[2] = g;
        }
    }
}

}  // namespace vx::lumora
