/*
 * Draws one round button light as a stack of scene items and recolours it in place. The
 * constructor creates the glow, bezel, lens, reflection and optional caption once; later calls
 * change only brushes, pens and visibility. Both a colour change and a catchlight change end in
 * update_reflection_visibility(), which combines the lit, near-white and catchlight states. The
 * items belong to the QGraphicsScene, so an LED must not be used after its scene has deleted them.
 */
#include "VirtualLED.hpp"

#include <QBitmap>
#include <QFont>
#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

#include "deck_colour.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

const QColor UNLIT_FILL("#444444");
const QColor UNLIT_OUTLINE("#222222");
const QColor INSIDE_DIM("#555555");

QFont caption_font(int points) {
    QFont f("Segoe UI");
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// setPos() places the top left corner, so half the measured size is taken off: a text 20 by 12
// centred on (100, 50) goes to (90, 44).
QGraphicsSimpleTextItem* centred_text(QGraphicsScene* s, double x, double y, const QString& text, const QColor& c,
                                      int points) {
    auto* item = s->addSimpleText(text, caption_font(points));
    item->setBrush(c);
    const QRectF b = item->boundingRect();
    item->setPos(x - b.width() / 2.0, y - b.height() / 2.0);
    return item;
}

// Only exact black counts as off, after trimming and lowercasing; "#000001" is lit.
bool reads_as_off(const std::optional<std::string>& colour) {
    if (!colour) return true;
    const std::string t = to_lower(trim(*colour));
    return t.empty() || t == "#000000" || t == "000000" || t == "0,0,0";
}

}  // namespace

QBrush stipple_brush(const QColor& colour, int percent) {
    // X11's gray25 and gray50 bitmaps: one pixel in four, one in two. Made
    // once and never freed: the 30 ms repaint must not build pixmaps, and a
    // pixmap must not outlive the toolkit in a static destructor.
    static const uchar gray25[] = {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22};
    static const uchar gray50[] = {0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa};
    static const QBitmap* const bits25 = new QBitmap(QBitmap::fromData(QSize(8, 8), gray25, QImage::Format_MonoLSB));
    static const QBitmap* const bits50 = new QBitmap(QBitmap::fromData(QSize(8, 8), gray50, QImage::Format_MonoLSB));
    // The brush paints the set bits in `colour` and leaves the others transparent, so what lies
    // beneath shows through. Any percentage above 25 gets the denser pattern.
    QBrush brush(colour, percent <= 25 ? *bits25 : *bits50);
    return brush;
}

VirtualLED::VirtualLED(QGraphicsScene* canvas, double x, double y, double r, const std::string& label,
                       const std::string& label_type, bool catchlight)
    : catchlight_enabled(catchlight), x_(x), y_(y), r_(r), label_type_(label_type) {
    // Items of equal depth stack in the order they are added, so the glow must come first and the
    // reflection after the lens. With r = 20 the glow is 52 wide, 6 beyond the bezel on each side.
    glow_ = canvas->addEllipse(QRectF(x - r - 6, y - r - 6, 2 * (r + 6), 2 * (r + 6)), Qt::NoPen, Qt::NoBrush);
    glow_->setVisible(false);
    bezel_ = canvas->addEllipse(QRectF(x - r, y - r, 2 * r, 2 * r), QPen(QColor("#111111"), 2), Qt::NoBrush);
    lens_ = canvas->addEllipse(QRectF(x - r + 2, y - r + 2, 2 * r - 4, 2 * r - 4), QPen(UNLIT_OUTLINE, 1),
                               QBrush(UNLIT_FILL));
    reflection_ = canvas->addEllipse(QRectF(x - 0.4 * r, y - 0.6 * r, 0.5 * r, 0.3 * r), Qt::NoPen,
                                     stipple_brush(QColor("#FFFFFF"), 25));
    reflection_->setVisible(false);

    const QString text = QString::fromStdString(label);
    // Only an inside caption is remembered for recolouring, since it lies on the lens. Any other
    // `label_type` draws no caption.
    if (label_type == "INSIDE") {
        caption_ = inside_caption_ = centred_text(canvas, x, y, text, INSIDE_DIM, 8);
    } else if (label_type == "BELOW") {
        caption_ = centred_text(canvas, x, y + r + 12, text, QColor("#AAAAAA"), 7);
    } else if (label_type == "ABOVE") {
        caption_ = centred_text(canvas, x, y - r - 12, text, QColor("#AAAAAA"), 7);
    }
}

void VirtualLED::set_color(const std::optional<std::string>& colour) {
    const bool off = reads_as_off(colour);
    if (off) {
        glow_->setVisible(false);
        lens_->setBrush(UNLIT_FILL);
        lens_->setPen(QPen(UNLIT_OUTLINE, 1));
        reflection_->setVisible(false);
        if (inside_caption_) inside_caption_->setBrush(INSIDE_DIM);
        near_white_ = false;
    } else {
        // Takes six hex digits with or without "#"; other text is painted black.
        const Rgb c = [&] {
            const std::string& t = *colour;
            const std::string digits = !t.empty() && t.front() == '#' ? t.substr(1) : t;
            if (digits.size() != 6) return Rgb{0, 0, 0};
            return _hex_to_rgb(digits).value_or(Rgb{0, 0, 0});
        }();
        // "#F5F5F5" (245 each) is near white, "#F4FFFF" is not. Near white gets a thinner glow and
        // no reflection, which is white itself and would not show.
        near_white_ = c[0] >= 245 && c[1] >= 245 && c[2] >= 245;
        glow_->setVisible(true);
        if (near_white_) {
            glow_->setBrush(stipple_brush(QColor("#ffffff"), 25));
            lens_->setBrush(QColor("#ffffff"));
            lens_->setPen(QPen(QColor("#f7f7f7"), 1));
        } else {
            const QColor shown(c[0], c[1], c[2]);
            glow_->setBrush(stipple_brush(shown, 50));
            lens_->setBrush(shown);
            lens_->setPen(QPen(shown, 1));
        }
        if (inside_caption_) inside_caption_->setBrush(Qt::black);
    }
    // Set before the reflection update, which reads it. `colour_` keeps the text as given, so
    // "#000000" is stored although the LED is unlit.
    is_lit = !off;
    colour_ = colour;
    update_reflection_visibility();
}

void VirtualLED::set_catchlight_mode(bool enabled) {
    catchlight_enabled = enabled;
    update_reflection_visibility();
}

void VirtualLED::update_reflection_visibility() {
    reflection_->setVisible(is_lit && catchlight_enabled && !near_white_);
}

}  // namespace vx::app
