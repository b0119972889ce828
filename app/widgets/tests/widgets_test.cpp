/*
 * Drives the drawn buttons, the dial, the header, the themed chrome and the list filler with
 * synthetic mouse, wheel and enter events, then checks sizes, state, signals and the colours of
 * grabbed pixels. Child widgets stand on a Stage, a shown host window that must outlive those a
 * test keeps on the stack. The dial tests add a variable bound to the dial, so a value can be
 * changed from either side. Expected colours come from fixed texts or from the same blending
 * helpers and palette names the widgets' look is defined by. The tests need a running
 * QApplication.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "CompactDial.hpp"
#include "ModernButton.hpp"
#include "MultiColorButton.hpp"
#include "fonts.hpp"
#include "game_list_testing.hpp"
#include "header_banner.hpp"
#include "list_rows.hpp"
#include "theme_apply.hpp"
#include "vx_theme.hpp"
#include "widget_colours.hpp"

namespace vx::app {
namespace {

// Each call renders the widget anew, so the result shows its state right after an event without
// waiting for a paint. The text is lower-case "#rrggbb", and expected values must be spelled the
// same way.
std::string pixel(QWidget& w, int x, int y) {
    const QImage image = w.grab().toImage();
    return image.pixelColor(x, y).name().toStdString();
}

// A parent that shows its children on a known background.
struct Stage {
    Stage() {
        host.resize(300, 200);
        host.setAutoFillBackground(true);
        host.show();
    }
    // Tests declare the Stage before the widgets they put on the stack, so those are destroyed
    // first and leave the host's child list. In the other order the host would try to delete
    // objects that are not on the heap.
    QWidget host;
};

// ------------------------------------------------------------ ModernButton

TEST(ModernButton, SizeFollowsTextOrCharacterCells) {
    Stage s;
    const QFont font = make_font(UI_FAMILY, 8, "bold");
    const QFontMetrics fm(font);
    ModernButton text_sized(&s.host, {.text = std::string("APPLY")});
    // Without a width in characters the caption itself is measured, plus 16 pixels across and 8
    // down.
    EXPECT_EQ(text_sized.size(), QSize(fm.horizontalAdvance("APPLY") + 16, fm.height() + 8));

    ModernButton a(&s.host, {.text = std::string("A"), .width = 8});
    ModernButton b(&s.host, {.text = std::string("A MUCH LONGER CAPTION"), .width = 8, .height = 2});
    // With a width given, the caption no longer counts: eight cells are the advance of eight "0"
    // digits plus 16 pixels, so both buttons come out equally wide.
    EXPECT_EQ(a.width(), fm.horizontalAdvance("00000000") + 16);
    EXPECT_EQ(b.width(), a.width());
    // Only the line height is multiplied; the 8 extra pixels are added once.
    EXPECT_EQ(b.height(), 2 * fm.height() + 8);

    ModernButton empty(&s.host);
    // An empty caption is measured as one blank, which keeps the button from shrinking to its
    // padding.
    EXPECT_EQ(empty.size(), QSize(fm.horizontalAdvance(" ") + 16, fm.height() + 8));
}

// The counter is checked after every gesture, so it stays at 1 through the three later ones if
// none of them runs the command.
TEST(ModernButton, ActionRunsOnReleaseOnlyWhenThePressStayedOnTheButton) {
    Stage s;
    int runs = 0;
    ModernButton button(&s.host, {.text = std::string("GO"), .command = ModernButton::Command([&] { ++runs; })});
    button.move(10, 10);
    button.show();
    const QPoint centre = button.rect().center();

    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(button.pressed());
    // The press alone must not run the command; the count rises only with the release below.
    EXPECT_EQ(runs, 0);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(runs, 1);

    // Pressed, dragged off, released outside: nothing.
    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&button, QPoint(button.width() + 30, centre.y()));
    EXPECT_FALSE(button.pressed());
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(button.width() + 30, centre.y()));
    EXPECT_EQ(runs, 1);

    // Pressed, dragged off and back: still nothing, the press was lost.
    QTest::mousePress(&button, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&button, QPoint(-20, centre.y()));
    QTest::mouseMove(&button, centre);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(runs, 1);

    // The right button does not click.
    QTest::mouseClick(&button, Qt::RightButton, {}, centre);
    EXPECT_EQ(runs, 1);
}

TEST(ModernButton, FaceColourPerLook) {
    Stage s;
    ModernButton button(&s.host, {.text = std::string("X"), .bg = std::string("#336699"), .width = 8});
    button.show();
    const int y = button.height() / 2;
    // x = 4 lies on the face but well left of the centred caption, so no letter can cover the
    // sampled pixel.
    EXPECT_EQ(pixel(button, 4, y), "#336699");
    EXPECT_EQ(button.hover_color(), adjust_brightness("#336699", 1.15));

    // The enter event is sent by hand, so the hover look does not depend on where the real pointer
    // is.
    QEnterEvent enter(QPointF(4, y), QPointF(4, y), QPointF(4, y));
    QApplication::sendEvent(&button, &enter);
    // The channels 51, 102 and 153 times 1.15 give 58.65, 117.3 and 175.95; the fractions are cut,
    // leaving 58, 117 and 175, which is #3a75af.
    EXPECT_EQ(pixel(button, 4, y), "#3a75af");

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(4, y));
    // A pressed face is 0.95 of the base colour, not of the hover colour, although the pointer is
    // still over the button.
    EXPECT_EQ(pixel(button, 4, y), adjust_brightness("#336699", 0.95));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(4, y));

    // A new base keeps the earlier hover colour; set_base_bg moves both.
    button.configure({.bg = std::string("#112233")});
    EXPECT_EQ(button.hover_color(), "#3a75af");
    EXPECT_EQ(pixel(button, 4, y), "#3a75af");  // still hovered
    button.set_base_bg("#112233");
    EXPECT_EQ(button.hover_color(), adjust_brightness("#112233", 1.15));

    // The shadow under the face is the base blended 35 per cent to black.
    EXPECT_EQ(pixel(button, button.width() / 2, button.height() - 2), _blend_hex("#112233", "#000000", 0.35));
}

TEST(ModernButton, ColourNamesAndTheDisabledLook) {
    Stage s;
    ModernButton named(&s.host, {.text = std::string("N"), .bg = std::string("red")});
    // A colour given by name gets no brighter hover shade; the name comes back as it is.
    EXPECT_EQ(named.hover_color(), "red");

    int runs = 0;
    ModernButton off(&s.host, {.text = std::string("OFF"), .command = ModernButton::Command([&] { ++runs; }),
                               .bg = std::string("#D50000"), .width = 8, .state = std::string("disabled")});
    off.show();
    // The disabled face is the base colour blended 0.6 of the way to SURFACE_LIGHT.
    const std::string face = _blend_hex("#D50000", color("SURFACE_LIGHT"), 0.6);
    EXPECT_EQ(off.face_color(), face);
    EXPECT_EQ(pixel(off, 4, off.height() / 2), face);
    EXPECT_EQ(off.cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(&off, Qt::LeftButton, {}, off.rect().center());
    EXPECT_EQ(runs, 0);
    // A disabled button must not even enter the pressed state, or a later release could count as a
    // click.
    EXPECT_FALSE(off.pressed());

    // The text is drawn 60 per cent toward the face.
    const QImage image = off.grab().toImage();
    const QColor text_colour(QString::fromStdString(_blend_hex(color("TEXT"), face, 0.6)));
    // One exact match is enough: smoothed letter edges mix text and face, and only fully covered
    // pixels carry the pure text colour.
    bool found = false;
    for (int x = 0; x < image.width() && !found; ++x)
        for (int y = 0; y < image.height() && !found; ++y) found = image.pixelColor(x, y) == text_colour;
    EXPECT_TRUE(found);
    const QColor white(255, 255, 255);
    // This scan has to prove an absence, so it looks at the whole image and does not stop early.
    bool white_text = false;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) white_text = white_text || image.pixelColor(x, y) == white;
    EXPECT_FALSE(white_text);

    // Only the state is configured here; the command given at construction is still in place and
    // runs on the next click.
    off.configure({.state = std::string("normal")});
    EXPECT_EQ(off.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&off, Qt::LeftButton, {}, off.rect().center());
    EXPECT_EQ(runs, 1);
}

// ------------------------------------------------------------ MultiColorButton

TEST(MultiColorButton, SizeAndHitAreas) {
    Stage s;
    MultiColorButton small(&s.host, "A", 1, 1);
    // One cell would be 16 by 18 pixels, so both lower limits apply.
    EXPECT_EQ(small.minimumSize(), QSize(40, 28));

    MultiColorButton b(&s.host, "P1_A", 6, 2);
    b.resize(b.sizeHint());
    // Six cells of 16 pixels and two of 18 are above the limits and count in full.
    EXPECT_EQ(b.size(), QSize(96, 36));
    // The first slot takes 3..47 and the divider is 48. The stripes start at 49, 60 and 71, so
    // each answers for 11 pixels, the last of which is the gap to its right. From 82 on lies the
    // free end, which belongs to no slot.
    const struct {
        int x;
        std::optional<int> slot;
    } cases[] = {{2, std::nullopt}, {3, 0},  {47, 0},  {48, std::nullopt}, {49, 1},  {59, 1},  {60, 2},
                 {70, 2},           {71, 3}, {81, 3},  {82, std::nullopt}, {93, std::nullopt}, {94, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(b.swatch_index_from_x(c.x), c.slot) << "x " << c.x;
}

TEST(MultiColorButton, PixelsOfTheSlotsDividerAndFreeEnd) {
    Stage s;
    MultiColorButton b(&s.host, "", 6, 2);
    b.resize(96, 36);
    b.show();
    b.set_colors({"#ff0000", "#00ff00", "#0000ff", "#ffff00"});
    const QImage image = b.grab().toImage();
    // Row 18 is the middle of the 36 pixels; the caption is empty, so no letter disturbs the
    // sampled colours.
    auto at = [&](int x) { return image.pixelColor(x, 18).name().toStdString(); };
    EXPECT_EQ(at(3), "#ff0000");
    EXPECT_EQ(at(47), "#ff0000");
    EXPECT_EQ(at(48), QColor(QString::fromStdString(color("SURFACE"))).name().toStdString());
    EXPECT_EQ(at(49), "#00ff00");
    EXPECT_EQ(at(58), "#00ff00");
    EXPECT_EQ(at(60), "#0000ff");
    EXPECT_EQ(at(71), "#ffff00");
    EXPECT_EQ(at(80), "#ffff00");
    // Going through QColor brings the palette text into the spelling that name() returns, so the
    // comparison is between colours and not between notations.
    const std::string surface_light = QColor(QString::fromStdString(color("SURFACE_LIGHT"))).name().toStdString();
    EXPECT_EQ(at(85), surface_light);
    EXPECT_EQ(at(93), surface_light);

    // Two colours replace all four slots: the third falls back to SURFACE_LIGHT and does not keep
    // the blue it had, as x = 65 inside its stripe shows.
    b.set_colors({"#ff0000", "#00ff00"});
    EXPECT_EQ(b.colors()[2], color("SURFACE_LIGHT"));
    EXPECT_EQ(b.grab().toImage().pixelColor(65, 18).name().toStdString(), surface_light);
    b.set_colors({"#000001", "#000002", "#000003", "#000004", "#000005", "#000006"});
    EXPECT_EQ(b.colors()[3], "#000004");

    // Stretched by its parent, the drawing grows with it.
    b.resize(200, 36);
    // At 96 pixels wide x = 110 would be outside the button; at 200 it falls on the second slot,
    // while 190 is in the free end.
    EXPECT_EQ(b.swatch_index_from_x(110), 1);
    EXPECT_EQ(b.swatch_index_from_x(190), std::nullopt);
    EXPECT_EQ(b.grab().toImage().pixelColor(98, 18).name().toStdString(), "#000001");
}

// The caption stands out of its primary colour: white on dark colours, dark
// on light ones (MENU's white).
TEST(MultiColorButton, TheCaptionReadsOnLightAndDarkColours) {
    Stage s;
    MultiColorButton b(&s.host, "MENU", 6, 2);
    b.resize(96, 36);
    b.show();
    for (const auto& [primary, dark_text] : {std::pair{"#ffffff", true}, std::pair{"#ffd700", true},
                                             std::pair{"#000000", false}, std::pair{"#0000ff", false}}) {
        b.set_colors({primary, primary, primary, primary});
        const QImage image = b.grab().toImage();
        const QColor ground(primary);
        int text = 0;
        // The window 10..45 by 8..27 lies within the first slot (3..47), so pixels of the stripes
        // or the frame are not counted as text.
        for (int y = 8; y < 28; ++y)
            for (int x = 10; x < 46; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Lightness runs from 0 to 255. Gold has about 127, so on it only pixels below
                // about 7, nearly black, count as dark text; on black and blue a pixel must be
                // lighter than 200.
                text += dark_text ? c.lightness() < ground.lightness() - 120 : c.lightness() > 200 && c != ground;
            }
        // More than 20 pixels are asked for, so that a few stray edge pixels cannot pass for a
        // caption.
        EXPECT_GT(text, 20) << primary;
    }
}

// However narrow a layout makes it, a button keeps its caption off the three
// stripes: on the first slot where the width holds both, else in a band of
// its own above the slots; it never gets narrower than its caption.
TEST(MultiColorButton, TheCaptionKeepsAnAreaOfItsOwnAtEveryWidth) {
    Stage s;
    s.host.resize(400, 200);
    MultiColorButton b(&s.host, "TRACKBALL", 2, 1);
    // A least width of 0 leaves the caption as the only lower limit, which the next checks
    // measure.
    b.set_least_size(QSize(0, 20));
    b.set_colors({"#ff0000", "#00ff00", "#0000ff", "#ffff00"});
    b.show();
    const int least = b.minimumSizeHint().width();
    // The 6 pixels are 3 at each side, the same edge that the slots keep.
    EXPECT_GE(least, b.caption_width() + 6);
    EXPECT_GE(b.minimumSizeHint().height(), 3 + b.caption_height() + 4 + 3);
    // The widths run from the narrowest allowed to a roomy one; caption_above() then says which of
    // the two placements has to be checked.
    for (const int w : {least, least + 20, 140, 200}) {
        SCOPED_TRACE(w);
        b.resize(w, b.minimumSizeHint().height());
        const MultiColorButton::Geometry g = b.slot_geometry();
        // g.right is the last content pixel, while left plus width is the first pixel after the
        // caption.
        if (b.caption_above()) EXPECT_LE(b.caption_left() + b.caption_width(), g.right);
        else EXPECT_LT(b.caption_left() + b.caption_width(), g.left + g.primary_width);
        const QImage image = b.grab().toImage();
        for (const auto& [slot, colour] : {std::pair{1, "#00ff00"}, std::pair{2, "#0000ff"}, std::pair{3, "#ffff00"}}) {
            // A stripe and its one-pixel gap make up the step from one slot to the next; slot 1
            // begins at stripes_start itself.
            const int x0 = g.stripes_start + (slot - 1) * (g.stripe_width + 1);
            // The loop covers each stripe from slots_top() to the 3-pixel bottom edge. A single
            // caption pixel on a stripe would change its colour and end the test.
            for (int y = b.slots_top(); y < b.height() - 3; ++y)
                for (int x = x0; x < x0 + g.stripe_width; ++x)
                    ASSERT_EQ(image.pixelColor(x, y).name().toStdString(), colour) << "slot " << slot + 1 << " at " << x << "," << y;
        }
    }
    // With 200 pixels across, the first slot holds the caption, so no band of its own may be taken
    // from the height.
    b.resize(200, 28);
    EXPECT_FALSE(b.caption_above());
}

// The drawn buttons show themselves to assistive tools as the toolkit's own
// buttons do: a push button named by its caption, a card's LED button by its
// caption and its LED.
TEST(DrawnButtons, AssistiveToolsSeeButtonsNamedByTheirCaptions) {
    Stage s;
    ModernButton push(&s.host, {.text = std::string("SAVE CONFIG")});
    MultiColorButton led(&s.host, "START", 6, 2);
    // The LED name is added in brackets after the caption, so buttons with the same caption can be
    // told apart.
    led.set_led_name("P1_START");
    push.show();
    led.show();
    for (const auto& [w, name] : {std::pair<QWidget*, const char*>{&push, "SAVE CONFIG"}, {&led, "START (P1_START)"}}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->role(), QAccessible::Button) << name;
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), name);
    }
    // A changed caption must reach the accessible name too, or assistive tools would go on reading
    // the old one.
    push.configure({.text = std::string("SAVED")});
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&push)->text(QAccessible::Name).toStdString(), "SAVED");
}

TEST(MultiColorButton, ClicksGoToTheOwnerAndSelectionShowsTheOutline) {
    Stage s;
    MultiColorButton b(&s.host, "B", 6, 2);
    b.resize(96, 36);
    b.show();
    QSignalSpy left(&b, &MultiColorButton::left_clicked);
    QSignalSpy right(&b, &MultiColorButton::right_clicked);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(65, 10));
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(20, 10));
    ASSERT_EQ(left.count(), 1);
    ASSERT_EQ(right.count(), 1);
    // The signal's only argument is the click position; x = 65 lies in 60..70, the third slot,
    // index 2.
    EXPECT_EQ(b.swatch_index_from_x(left.at(0).at(0).toPoint().x()), 2);

    // Row 1 is above the content area, so the sample shows the frame, where the selection outline
    // is drawn, and not the divider below it.
    const QColor before = b.grab().toImage().pixelColor(48, 1);
    b.set_selected(true);
    const QColor after = b.grab().toImage().pixelColor(48, 1);
    EXPECT_NE(before, after);
    EXPECT_EQ(after.name().toStdString(), QColor(QString::fromStdString(color("SYS"))).name().toStdString());
    b.set_selected(false);
    // Deselecting has to bring back the very colour seen before, so no trace of the outline may
    // stay.
    EXPECT_EQ(b.grab().toImage().pixelColor(48, 1), before);
}

// ------------------------------------------------------------ CompactDial

struct DialFixture {
    DialFixture(double from, double to, double resolution, double value) : var(value) {
        stage.host.resize(120, 140);
        // The dial is a child of the stage's host, which deletes it; the fixture keeps a plain
        // pointer and must not delete it again.
        dial = new CompactDial(&stage.host, "RATE", &var, from, to, {.resolution = resolution});
        dial->show();
        QApplication::processEvents();
    }
    Stage stage;
    NumberVar var;
    CompactDial* dial;
};

TEST(CompactDial, QuantisationAndValueText) {
    DialFixture f(0.1, 3.0, 0.1, 1.0);
    const struct {
        double in, out;
    } cases[] = {{1.04, 1.0}, {3.5, 3.0}, {-1, 0.1}, {0.1, 0.1}, {2.96, 3.0}};
    // Inputs outside the range are clamped: 3.5 gives 3.0 and -1 gives 0.1. The others go to the
    // nearest step, 2.96 to 3.0. Tenths have no exact binary form, hence the tolerance.
    for (const auto& c : cases) EXPECT_NEAR(f.dial->quantize(c.in), c.out, 1e-9) << c.in;
    f.dial->set_value(1.04);
    EXPECT_NEAR(f.var.get(), 1.0, 1e-9);
    // The number of decimals follows the resolution: one for 0.1, none for 1 and two for 0.05, as
    // the later dials show.
    EXPECT_EQ(f.dial->value_label()->text(), "1.0");

    DialFixture whole(0, 255, 1, 0);
    whole.var.set(127.6);  // any writer: the dial shows the quantised value
    EXPECT_EQ(whole.dial->value_label()->text(), "128");
    EXPECT_EQ(whole.dial->quantize(2.5), 2);  // halves go to the even step
    EXPECT_EQ(whole.dial->quantize(3.5), 4);
    DialFixture fine(0, 1, 0.05, 0.5);
    EXPECT_EQ(fine.dial->value_label()->text(), "0.50");
}

TEST(CompactDial, DragUpRaisesTheValueAcrossTheRangeIn120Pixels) {
    DialFixture f(0.1, 3.0, 0.1, 1.0);
    QWidget* canvas = f.dial->canvas();
    // The press fixes the starting height and value for the whole drag. Adding up rounded moves
    // would fail the check below: 30 pixels are 0.725, so 1.725 would become 1.7, and 1.7 + 0.725
    // = 2.425 would end at 2.4, not 2.5.
    QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(38, 70));
    QTest::mouseMove(canvas, QPoint(38, 40));
    QTest::mouseMove(canvas, QPoint(38, 10));
    EXPECT_NEAR(f.var.get(), 2.5, 1e-9);  // 1.0 + 60 * 2.9 / 120 = 2.45, quantised
    // The pointer is now 270 pixels above the press, worth more than twice the range, so the value
    // stops at the upper end; the next move does the same at the lower end.
    QTest::mouseMove(canvas, QPoint(38, -200));
    EXPECT_NEAR(f.var.get(), 3.0, 1e-9);
    QTest::mouseMove(canvas, QPoint(38, 400));
    EXPECT_NEAR(f.var.get(), 0.1, 1e-9);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(38, 400));
}

TEST(CompactDial, WheelStepsOneResolution) {
    DialFixture f(0.1, 3.0, 0.1, 1.0);
    auto wheel = [&](int delta) {
        // The pixel delta is left empty and only the angle delta is set; 120 is one notch of an
        // ordinary mouse wheel.
        QWheelEvent e(QPointF(38, 38), QPointF(38, 38), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.dial->canvas(), &e);
    };
    wheel(120);
    EXPECT_NEAR(f.var.get(), 1.1, 1e-9);
    // Two notches down from 1.1 pass through 1.0 to 0.9, so both directions use the same step.
    wheel(-120);
    wheel(-120);
    EXPECT_NEAR(f.var.get(), 0.9, 1e-9);
}

TEST(CompactDial, ArcAndPointerFollowTheValue) {
    DialFixture f(0.1, 3.0, 0.1, 0.1);
    QWidget* canvas = f.dial->canvas();
    // The scale begins at 135 degrees, the upper left, and runs counter-clockwise by the left and
    // the bottom to 405, the upper right. That is a sweep of 270 degrees with 90 left open at the
    // top.
    EXPECT_EQ(f.dial->pointer_angle(), 135);
    // At the left of the ring (180 degrees) the track shows while the value is low ...
    EXPECT_EQ(canvas->grab().toImage().pixelColor(8, 38).name(), "#3a3a3a");
    f.var.set(3.0);
    // The full range adds the whole 270 degrees to 135. The arc passes the left point, 180
    // degrees, after a sixth of the range, at a value of about 0.58.
    EXPECT_EQ(f.dial->pointer_angle(), 405);
    // ... and the accent once the value arc passes it.
    EXPECT_EQ(canvas->grab().toImage().pixelColor(8, 38).name().toStdString(),
              QColor(QString::fromStdString(color("P1"))).name().toStdString());
    // The gap at the top stays the outer ring's colour.
    EXPECT_EQ(canvas->grab().toImage().pixelColor(38, 8).name(), "#2f2f2f");

    // With equal ends there is no range to divide by; the pointer has to rest at the start of the
    // scale, and the arc keeps an extent of 1.
    DialFixture empty(1.0, 1.0, 0.1, 1.0);
    EXPECT_EQ(empty.dial->pointer_angle(), 135);
    EXPECT_EQ(empty.dial->value_extent(), 1);
}

TEST(CompactDial, WritesAfterTheDialIsGoneTouchNothing) {
    // The variable is declared outside the block so that it outlives both the dial and its host.
    NumberVar var(1.0);
    {
        Stage s;
        auto* dial = new CompactDial(&s.host, "X", &var, 0, 2);
        delete dial;
    }
    // If the dial had left its callback on the variable, this write would call into a deleted
    // object.
    EXPECT_NO_FATAL_FAILURE(var.set(1.5));
    EXPECT_DOUBLE_EQ(var.get(), 1.5);
}

// ------------------------------------------------------------ chrome

TEST(Chrome, TitleWaveRunsFromTheFirstStep) {
    Stage s;
    Header header = build_header(&s.host, "v9");
    // VEXILON has seven letters, each with its own pair of colours.
    ASSERT_EQ(header.title->letter_colours().size(), 7u);
    // build_header runs one step itself, so the first letter already has its colour for phase 0
    // and not the plain text colour. The glow here is three tenths of the main colour: 127, 114
    // and 170 become 38, 34 and 51.
    EXPECT_EQ(header.title->letter_colours()[0], std::make_pair(std::string("#7f72aa"), std::string("#262233")));
    EXPECT_NEAR(header.title->phase(), 0.06, 1e-12);
    EXPECT_EQ(header.timer->interval(), 30);
    // The second step can only come from the timer. The wait ends as soon as the phase gets there;
    // ten seconds is just the limit for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return header.title->phase() >= 0.12 - 1e-12; }, 10000))
        << header.title->phase();
}

// These results need the named families to be absent, the Liberation fonts to be installed and
// install_font_substitutions() to have run before, since make_font() installs nothing itself.
TEST(Chrome, NamedFamiliesFallBackToFreeFamiliesOfCloseWidth) {
    // Liberation Sans shares the digit advance "Segoe UI" widths are measured
    // in; Liberation Mono is the metric twin of the monospace family.
    EXPECT_EQ(QFontInfo(make_font(UI_FAMILY, 9)).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(make_font(MONO_FAMILY, 9)).family(), "Liberation Mono");
    EXPECT_EQ(QFontInfo(make_font("Arial", 20)).family(), "Liberation Sans");
    // A theme's font (family, size, style words) reaches the toolkit whole.
    const QFontInfo themed(make_font(FontSpec{"Consolas", 12, "bold italic"}));
    EXPECT_TRUE(themed.bold());
    EXPECT_TRUE(themed.italic());
    EXPECT_EQ(themed.pointSize(), 12);
}

TEST(Chrome, CardOutlinesFollowTheSetting) {
    Stage s;
    auto* outer = new QGroupBox("OUTER", &s.host);
    auto* inner = new QGroupBox("INNER", outer);
    // The setting is applied to the host alone, so both boxes change only if the walk goes down
    // through nested children.
    _apply_card_outline_setting(&s.host, false);
    EXPECT_TRUE(outer->isFlat());
    EXPECT_TRUE(inner->isFlat());
    _apply_card_outline_setting(&s.host, true);
    EXPECT_FALSE(outer->isFlat());
    EXPECT_FALSE(inner->isFlat());
    // The walk leaves out the widget it starts from and lists a parent before its children.
    EXPECT_EQ(_iter_widgets(&s.host), (std::vector<QWidget*>{outer, inner}));
}

TEST(Chrome, TabQuitButtonFloatsAtTheTopRight) {
    Stage s;
    QWidget tab(&s.host);
    tab.resize(400, 300);
    tab.show();
    bool quit = false;
    ModernButton* button = _add_tab_quit_button(&tab, [&] { quit = true; });
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "QUIT");
    EXPECT_EQ(button->base_color(), color("DANGER"));
    // QRect's right() is the last pixel inside, so + 1 gives the edge; the button ends 20 pixels
    // short of the tab's own.
    EXPECT_EQ(button->geometry().right() + 1, 400 - 20);
    EXPECT_EQ(button->y(), 10);
    // The button has to follow the tab's new width by itself; nothing here places it again.
    tab.resize(600, 300);
    QApplication::processEvents();
    EXPECT_EQ(button->geometry().right() + 1, 600 - 20);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(quit);
    // Without a tab there is nothing to put a button on, and the result is null.
    EXPECT_EQ(_add_tab_quit_button(nullptr, [] {}), nullptr);
}

// A wheel turned over a slider in a scrolled area leaves the slider alone
// while it has no focus, and moves it once it has.
TEST(Chrome, ASliderTakesTheWheelOnlyWithFocus) {
    _apply_scale_theme();
    QScrollArea area;
    area.resize(200, 120);
    auto* content = new QWidget();
    // The content is much taller than the 120-pixel area, so the area could scroll if the slider
    // let the wheel event through.
    content->setFixedSize(180, 600);
    auto* slider = new QSlider(Qt::Horizontal, content);
    slider->setGeometry(10, 20, 150, 24);
    slider->setRange(0, 100);
    slider->setValue(50);
    area.setWidget(content);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const auto wheel_down = [&] {
        // The middle of the slider in its own coordinates; the event needs the screen position as
        // well.
        const QPointF at(75, 12);
        QWheelEvent e(at, slider->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &e);
    };
    // Showing the window may have given the slider the focus, so it is taken away explicitly
    // before the first turn.
    slider->clearFocus();
    ASSERT_FALSE(slider->hasFocus());
    wheel_down();
    EXPECT_EQ(slider->value(), 50);

    // The first turn may have scrolled the area. Starting again from 0 lets the last check prove
    // that the focused slider kept the event to itself.
    area.verticalScrollBar()->setValue(0);
    // A widget gets the keyboard focus only in the active window, and activation may take a while,
    // hence the wait below.
    area.activateWindow();
    slider->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->hasFocus(); }));
    wheel_down();
    // Only a change is asked for, since the distance of one notch depends on the slider's step
    // settings and the system's wheel setting.
    EXPECT_NE(slider->value(), 50);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

// ------------------------------------------------------------ list rows

TEST(ListRows, TheRowsShownAlreadyStayWithTheOperatorsPlaceAndAnyOtherRowsReplaceThem) {
    std::vector<std::string> rows;
    for (int i = 0; i < 20; ++i) rows.push_back("map " + std::to_string(i));
    // Builds a fresh list with row 15 current and scrolled into view, so no case inherits the
    // state another one left.
    const auto shown = [&] {
        auto list = std::make_unique<QListWidget>();
        list->resize(200, 80);
        list->show();
        fill_list_rows(list.get(), rows);
        list->setCurrentRow(15);
        list->scrollToItem(list->item(15));
        return list;
    };
    {
        const auto list = shown();
        const int scrolled = list->verticalScrollBar()->value();
        // If the list were not scrolled, an unchanged scroll position would prove nothing, so the
        // test stops here.
        ASSERT_GT(scrolled, 0);
        // The same item pointer afterwards shows that the items were kept and not made again with
        // equal texts.
        QListWidgetItem* const first = list->item(0);
        // The spy is attached after the list is set up, so the selection made there is not
        // counted.
        QSignalSpy moved(list.get(), &QListWidget::currentRowChanged);
        EXPECT_FALSE(fill_list_rows(list.get(), rows));
        EXPECT_EQ(list->item(0), first);
        EXPECT_EQ(list->currentRow(), 15);
        EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
        EXPECT_EQ(moved.count(), 0);
    }
    // The same count with one text changed, the order changed, rows added,
    // rows gone, none.
    std::vector<std::string> renamed = rows, reordered = rows, longer = rows, shorter = rows;
    renamed[7] = "map 7b";
    std::swap(reordered[3], reordered[4]);
    longer.push_back("map 20");
    shorter.pop_back();
    // The renamed and the reordered rows keep the count of 20, so only the comparison of texts can
    // tell them from the shown ones; the empty set must clear the list.
    for (const auto& next : {renamed, reordered, longer, shorter, std::vector<std::string>{}}) {
        const auto list = shown();
        QSignalSpy moved(list.get(), &QListWidget::currentRowChanged);
        EXPECT_TRUE(fill_list_rows(list.get(), next));
        EXPECT_EQ(line_texts(list.get()), next);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        // The refill takes the current row from 15 to none, which would normally be signalled; a
        // count of 0 shows that it was kept quiet.
        EXPECT_EQ(moved.count(), 0);
    }
}

}  // namespace
}  // namespace vx::app
