/*
 * These tests pin down the bytes build_adalight_frame produces: a six-byte header, then three
 * bytes per LED. Each one builds a frame from a list of colours and compares it with bytes worked
 * out by hand. No port or driver object is involved, so a failure here points at the frame layout
 * and not at the connection.
 */
#include "lumora/arcade_driver.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vx::lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes frame_of(const std::vector<Rgb>& pixels) {
    Bytes out;
    build_adalight_frame(pixels, out);
    return out;
}

TEST(AdalightFrame, HeaderForUsualCounts) {
    struct Case {
        int leds;
        Bytes header;
    };
    // The fourth and fifth bytes hold the LED count minus one, high byte first, and the sixth is
    // both of them XORed with 0x55. For 300 LEDs that is 299, or 0x01 0x2B; for 17 it is 0x10, and
    // 0x10 ^ 0x55 gives 0x45.
    const Case cases[] = {
        {17, {0x41, 0x64, 0x61, 0x00, 0x10, 0x45}},
        {20, {0x41, 0x64, 0x61, 0x00, 0x13, 0x46}},
        {30, {0x41, 0x64, 0x61, 0x00, 0x1D, 0x48}},
        {32, {0x41, 0x64, 0x61, 0x00, 0x1F, 0x4A}},
        {300, {0x41, 0x64, 0x61, 0x01, 0x2B, 0x01 ^ 0x2B ^ 0x55}},
    };
    for (const auto& c : cases) {
        const Bytes f = frame_of(std::vector<Rgb>(static_cast<std::size_t>(c.leds), Rgb{0, 0, 0}));
        ASSERT_EQ(f.size(), 6u + 3u * c.leds) << c.leds;
        EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), c.header) << c.leds;
    }
}

TEST(AdalightFrame, ButtonsAreBlueRedGreenAndIndexSixteenGreenRedBlue) {
    std::vector<Rgb> pixels(32, Rgb{0, 0, 0});
    pixels[0] = {0, 255, 0};
    // The same colour is set on both sides of index 16 to show that the other byte order applies
    // to that index alone and does not carry on after it.
    pixels[15] = {1, 2, 3};
    pixels[16] = {0, 255, 0};
    pixels[17] = {1, 2, 3};
    pixels[31] = {10, 20, 30};
    const Bytes f = frame_of(pixels);
    auto led = [&](int i) { return Bytes(f.begin() + 6 + 3 * i, f.begin() + 9 + 3 * i); };
    EXPECT_EQ(led(0), (Bytes{0x00, 0x00, 0xFF}));
    EXPECT_EQ(led(15), (Bytes{3, 1, 2}));
    EXPECT_EQ(led(16), (Bytes{0xFF, 0x00, 0x00}));
    EXPECT_EQ(led(17), (Bytes{3, 1, 2}));
    EXPECT_EQ(led(31), (Bytes{30, 10, 20}));
}

TEST(AdalightFrame, ComponentsAreClamped) {
    // The first pixel clamps to 255, 0, 12 and goes out as 12, 255, 0; the second clamps to 0,
    // 255, 255 and goes out as 255, 0, 255.
    const Bytes f = frame_of({{300, -5, 12}, {-1, 256, 1000}});
    EXPECT_EQ(Bytes(f.begin() + 6, f.end()), (Bytes{12, 255, 0, 255, 0, 255}));
}

TEST(AdalightFrame, ReusesTheCallersBuffer) {
    Bytes out;
    build_adalight_frame(std::vector<Rgb>(32, Rgb{1, 1, 1}), out);
    // The second frame has the same length, 6 + 3 * 32 = 102 bytes, so it must fit the storage
    // already there. A new address would mean an allocation per frame.
    const auto* storage = out.data();
    build_adalight_frame(std::vector<Rgb>(32, Rgb{2, 2, 2}), out);
    EXPECT_EQ(out.data(), storage);
    EXPECT_EQ(out.size(), 102u);
}

}  // namespace
}  // namespace vx::lumora
