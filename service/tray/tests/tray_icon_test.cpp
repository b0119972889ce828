/*
 * Renders the tray icon once per status colour and compares every pixel with a coloured square on
 * a dark grey ground.
 */
#include <gtest/gtest.h>

#include "lumora/tray_icon.hpp"
#include "lumora/tray_menu.hpp"

namespace vx::lumora {
namespace {

TEST(TrayIcon, StatusSquareOnDarkGrey) {
    const struct {
        const char* colour;
        QRgb square;
    } cases[] = {{STATUS_GREEN, qRgb(0x00, 0xC8, 0x53)}, {STATUS_RED, qRgb(0xD5, 0x00, 0x00)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        const QImage img = create_image(QColor(c.colour));
        ASSERT_EQ(img.size(), QSize(64, 64));
        EXPECT_FALSE(img.hasAlphaChannel());
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // Both bounds are inclusive, so the square is 33 pixels wide: x = 48 is inside, 49
                // is not.
                const bool inside = x >= 16 && x <= 48 && y >= 16 && y <= 48;
                const QRgb want = inside ? c.square : qRgb(30, 30, 30);
                // Counting goes on past five mismatches, but only the first five are printed.
                if (img.pixel(x, y) != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << img.pixel(x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace vx::lumora
