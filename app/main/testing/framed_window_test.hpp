#pragma once
// The real windows under a window manager's frame, on a screen of the size
// the test program is built for (1920x1080, or the 1280x720 minimum): where a
// frame stands and what its window shows, read from geometry and pixels.

#include <map>
#include <string>

#include <QFontMetricsF>
#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>

#include "MultiColorButton.hpp"
#include "draw_canvas.hpp"
#include "shown_window_test.hpp"
#include "window_geometry.hpp"

namespace vx::app {

// The frame of a common window manager theme: a thin border and a title bar.
inline constexpr FrameEdges WM_FRAME{1, 27, 1, 1};

class FramedWindowTest : public ShownWindowTest {
protected:
    void SetUp() override {
        simulate_window_frame(WM_FRAME);
        ShownWindowTest::SetUp();
        open_window();
        ASSERT_TRUE(gui_->initialized());
        ASSERT_TRUE(wait_for([&] { return window_->isVisible(); }));
    }
    void TearDown() override {
        ShownWindowTest::TearDown();
        simulate_window_frame(std::nullopt);
    }
    static QRect framed(const QWidget* w) {
        return w->geometry().adjusted(-WM_FRAME.left, -WM_FRAME.top, WM_FRAME.right, WM_FRAME.bottom);
    }
    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }
    static std::string size_text() {
        const QSize s = QGuiApplication::primaryScreen()->size();
        return std::to_string(s.width()) + "x" + std::to_string(s.height());
    }

    // A caption the tab colours is drawn in that colour; every other one at
    // least stands out of its panel.
    void check_captions(QWidget* frame) {
        static const std::map<QString, std::string> colours = {
            {"CONFIGURATION", "P1"},      {"APP SETTINGS", "SYS"},   {"SUMMARY", "SUCCESS"},
            {"EXTRAS", "TEXT_DIM"},       {"MAP PREVIEW", "SYS"},    {"QUICK ASSIGN", "TEXT"},
            {"EVENT ASSIGNMENT", "TEXT"}, {"BUTTON MAP ASSIGNMENTS", "TEXT"},
            {"EVENT ASSIGNMENTS (SELECTED GAME)", "TEXT_DIM"}};
        for (QGroupBox* box : frame->findChildren<QGroupBox*>()) {
            if (!box->isVisible() || box->title().trimmed().isEmpty() || seen_rect(box).isEmpty()) continue;
            const QImage image = grab_of(box);
            const QRect caption = caption_rect(box) & image.rect();
            const QString title = box->title().trimmed();
            if (auto it = colours.find(title); it != colours.end()) {
                EXPECT_GT(pixels_near(image, caption, QColor(QString::fromStdString(color(it->second)))), 10)
                    << "'" << title.toStdString() << "' is not drawn in " << it->second;
                continue;
            }
            const int ground = image.pixelColor(caption.right() + 4 < image.width() ? caption.right() + 4 : 0,
                                                caption.center().y())
                                   .lightness();
            int standing_out = 0;
            for (int y = caption.top(); y <= caption.bottom(); ++y)
                for (int x = caption.left(); x <= caption.right(); ++x)
                    standing_out += std::abs(image.pixelColor(x, y).lightness() - ground) > 80;
            EXPECT_GT(standing_out, 10) << "'" << title.toStdString() << "' can hardly be read";
        }
    }

    // Every shown colour button gives its caption an area of its own: on
    // its first slot, ending before the divider, or in a band above the
    // slots; the three stripes show their own colours only, no pixel of text.
    void check_slots(QWidget* frame) {
        for (MultiColorButton* b : frame->findChildren<MultiColorButton*>()) {
            if (!b->isVisible() || seen_rect(b).isEmpty()) continue;
            const MultiColorButton::Geometry g = b->slot_geometry();
            const std::string which = name_of(b) + " '" + b->text() + "' " + std::to_string(b->width()) + "x" +
                                      std::to_string(b->height());
            if (b->caption_above()) {
                EXPECT_GE(b->slots_top(), 3 + b->caption_height()) << which;
                EXPECT_LE(b->caption_left() + b->caption_width(), g.right) << which;
                EXPECT_GE(b->height() - 3 - b->slots_top(), 4) << which << ": no room for the slots";
            } else {
                EXPECT_LT(b->caption_left() + b->caption_width(), g.left + g.primary_width) << which;
            }
            const QImage image = grab_of(b);
            const int top = b->slots_top(), bottom = std::min(b->height(), image.height()) - 4;
            for (int slot = 1; slot < 4; ++slot) {
                const QColor want(QString::fromStdString(b->colors()[static_cast<std::size_t>(slot)]));
                const int x0 = g.stripes_start + (slot - 1) * (g.stripe_width + 1);
                const QRect stripe = QRect(x0, top, g.stripe_width, bottom - top + 1) & image.rect();
                EXPECT_EQ(pixels_near(image, stripe, want, 0), stripe.width() * stripe.height())
                    << which << ": slot " << slot + 1 << " shows other pixels";
            }
        }
    }

    // The rectangle a canvas's drawing covers, in canvas pixels.
    static QRectF drawn_rect(const DrawCanvas* canvas) {
        QRectF drawn;
        for (const CanvasItem& i : canvas->items()) {
            if (i.hidden) continue;
            if (i.kind != CanvasItem::Kind::text) {
                drawn |= i.rect;
                continue;
            }
            const QFontMetricsF fm(i.font);
            const QSizeF size(fm.horizontalAdvance(i.text), fm.height());
            QPointF at = i.points.front();
            if (i.anchor == CanvasItem::Anchor::center) at -= QPointF(size.width() / 2, size.height() / 2);
            if (i.anchor == CanvasItem::Anchor::ne) at -= QPointF(size.width(), 0);
            drawn |= QRectF(at, size);
        }
        const double scale = canvas->scale();
        return QRectF(drawn.topLeft() * scale, drawn.size() * scale);
    }
};

}  // namespace vx::app
