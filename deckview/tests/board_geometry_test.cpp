/*
 * Pins down the arithmetic that places the board and its LEDs in the window, the colours and
 * status texts shown there, and the picture scaling. Expected values are whole pixels worked out
 * by hand, so a change in rounding or insets shows up here. An empty BoardSize stands for the
 * default 2638 by 1600 board, whose ratio is 1.64875.
 */
#include "deckview/board_geometry.hpp"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "deckview/lanczos.hpp"

namespace vx::deckview {
namespace {

// Widths 100 and 260 expect the same 246, the least height a narrow window gets. The last two
// cases show that the board's own ratio counts too.
TEST(BoardGeometry, RecommendedWindowHeight) {
    struct Case {
        int width;
        BoardSize board;
        int height;
    };
    for (const Case& c : {Case{400, {}, 304}, Case{100, {}, 246}, Case{260, {}, 246}, Case{1000, {}, 668},
                          Case{800, {1320, 550}, 398}, Case{400, {1000, 1000}, 456}})
        EXPECT_EQ(_recommended_height(c.width, c.board), c.height) << c.width;
}

TEST(BoardGeometry, BoardFitsWidthOrHeightAndCentres) {
    // Width-limited: 362 x int(362 / 1.64875) = 219, centred in 228 rows.
    const BoardPlacement wide = place_board(384, 250, {});
    // Insets take 11 pixels from each side: 384 - 22 = 362 columns and 250 - 22 = 228 rows. The 9
    // spare rows are halved to 4, so y is 11 + 4 = 15.
    EXPECT_EQ(wide.board, (IntRect{11, 15, 362, 219}));
    // The area reaches 5 pixels beyond the board on each side, and LEDs are placed in this larger
    // rectangle.
    EXPECT_EQ(wide.area, (IntRect{6, 10, 372, 229}));
    // Height-limited: 178 rows, int(178 * 1.64875) = 293 columns.
    const BoardPlacement flat = place_board(800, 200, {});
    // Of 778 usable columns 485 are spare; half of that, cut to 242, plus the inset of 11 gives x
    // = 253.
    EXPECT_EQ(flat.board, (IntRect{253, 11, 293, 178}));
    // A canvas smaller than the insets still gives a 1 by 1 board.
    EXPECT_EQ(place_board(0, 0, {}).board, (IntRect{11, 11, 1, 1}));
}

TEST(BoardGeometry, LedCircleInBoardArea) {
    const IntRect area{6, 10, 372, 229};
    const ViewerLayout layout = _fallback_layout();
    // 849/2638 * 372 = 119.7, 648/1600 * 229 = 92.7, 52/2638 * 372 = 7.3
    EXPECT_EQ(place_led(area, layout.at(1)), (LedCircle{125, 102, 7}));
    LedLayoutEntry tiny = layout.at(1);
    tiny.rel_r = 0.002;
    // 0.002 * 372 is about 0.74, which is raised to the minimum of 4.
    EXPECT_EQ(place_led(area, tiny).r, 4);
}

// One component above 2 is enough to light an LED: {2, 2, 2} is dark, {3, 2, 2} is lit and shows
// its true colour.
TEST(BoardGeometry, LedLooks) {
    EXPECT_FALSE(led_look({2, 2, 2}).lit);
    EXPECT_EQ(led_look({2, 2, 2}).fill, "#1a1a1a");
    EXPECT_EQ(led_look({0, 0, 0}).outline, "#3a3a3a");
    const LedLook dim = led_look({3, 2, 2});
    EXPECT_TRUE(dim.lit);
    EXPECT_EQ(dim.fill, "#030202");
    EXPECT_EQ(dim.outline, "#f0f0f0");
    EXPECT_EQ(led_look({255, 0, 12}).fill, "#ff000c");
}

TEST(BoardGeometry, StatusTexts) {
    const StatusTexts waiting = status_texts("127.0.0.1", 7789, 0, std::nullopt);
    EXPECT_EQ(waiting.status, "WAITING FOR LUMORA FRAMES");
    EXPECT_EQ(waiting.detail, "UDP 127.0.0.1:7789 | no frames yet");
    const StatusTexts live = status_texts("127.0.0.1", 7789, 42, 1.0);
    EXPECT_EQ(live.status, "LIVE FEED FROM LUMORA");
    EXPECT_EQ(live.detail, "UDP 127.0.0.1:7789 | frames=42 | last=1.00s");
    // Exactly 1.0 second still counts as live; 1.004 is already stale.
    EXPECT_EQ(status_texts("h", 1, 43, 1.004).status, "STALE FEED FROM LUMORA");
}

// A flat picture must keep its colour right into the corners, where the filter reaches past the
// edge.
TEST(Lanczos, KeepsFlatColourAndSharpEdges) {
    QImage flat(120, 80, QImage::Format_RGB32);
    flat.fill(QColor("#204060"));
    const QImage small = resize_lanczos(flat, 37, 23);
    ASSERT_EQ(small.size(), QSize(37, 23));
    for (QPoint p : {QPoint(0, 0), QPoint(18, 11), QPoint(36, 22)}) EXPECT_EQ(small.pixelColor(p), QColor("#204060"));

    QImage halves(400, 100, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) halves.setPixel(x, y, qRgb(255, 0, 0));
    const QImage out = resize_lanczos(halves, 40, 10);
    // The colour border falls at column 20 of 40. Columns 5 and 34 lie well away from it, so
    // blending there does not disturb the exact colours.
    EXPECT_EQ(out.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(out.pixelColor(34, 5), QColor(0, 0, 255));
    // Stretching up works as well, and a null picture stays null.
    EXPECT_EQ(resize_lanczos(flat, 300, 300).pixelColor(150, 150), QColor("#204060"));
    EXPECT_TRUE(resize_lanczos(QImage(), 10, 10).isNull());
}

}  // namespace
}  // namespace vx::deckview
