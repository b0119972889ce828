/*
 * Checks the generated tray picture by its pixels and the connection menu entry by its text, with
 * no tray or window shown.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "tray_icon.hpp"

namespace vx::app {
namespace {

TEST(Chrome, TrayIconPicture) {
    const QImage icon = create_default_icon();
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(icon.pixelColor(0, 0).name(), "#d50000");
    EXPECT_EQ(icon.pixelColor(63, 63).name(), "#d50000");
    // The white "VX" sits in the middle band, a little above centre.
    int white = 0, top = 64, bottom = 0;
    // Only exact white counts, so blended edge pixels are skipped; with no white at all the
    // midpoint would be (64 + 0) / 2 = 32 and fail too.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (icon.pixelColor(x, y) == QColor(Qt::white)) {
                ++white;
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_GT(white, 100);
    EXPECT_LT((top + bottom) / 2, 32);
    EXPECT_STREQ(connection_entry_text(true), "Disconnect");
    EXPECT_STREQ(connection_entry_text(false), "Connect");
}

}  // namespace
}  // namespace vx::app
