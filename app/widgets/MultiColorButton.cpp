#include "MultiColorButton.hpp"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "canvas_paint.hpp"
#include "drawn_accessible.hpp"
#include "fonts.hpp"
#include "vx_theme.hpp"
#include "widget_colours.hpp"

namespace vx::app {

namespace {
constexpr int INSET = 3;
constexpr int GAP = 1;
constexpr int RADIUS = 7;
constexpr int CAPTION_INDENT = 8;
// Beyond the caption's advance: its shadow's pixel and one of air.
constexpr int CAPTION_TAIL = 2;
constexpr int LEAST_STRIPE = 4;
// The divider and three stripes of the least width with their gaps.
constexpr int STRIPES_LEAST = GAP + 3 * LEAST_STRIPE + 2 * GAP;
// The least height of the slots below a caption of their own.
constexpr int LEAST_SLOT_HEIGHT = 4;

QFont caption_font() { return make_font(UI_FAMILY, 8, "bold"); }
}  // namespace

MultiColorButton::MultiColorButton(QWidget* parent, const std::string& text, int width, int height,
                                   std::optional<std::string> bg)
    : QWidget(parent), text_(text) {
    const std::string base = bg.value_or(color("SURFACE_LIGHT"));
    colors_.fill(base);
    min_size_ = QSize(std::max(40, width * 16), std::max(28, height * 18));
    min_size_ = min_size_.expandedTo(least_for(min_size_));
    least_size_ = min_size_;
    announce_as_button(this, QString::fromStdString(text_));
    setMinimumSize(min_size_);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(color("SURFACE_LIGHT")));
    setPalette(pal);
}

void MultiColorButton::set_least_size(QSize least) {
    least_size_ = least_for(least.boundedTo(min_size_));
    setMinimumSize(least_size_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
}

void MultiColorButton::set_led_name(const std::string& led) {
    const QString caption = QString::fromStdString(text_);
    const QString name = QString::fromStdString(led);
    announce_as_button(this, caption.isEmpty() || caption == name ? name : caption + " (" + name + ")");
}

void MultiColorButton::set_colors(const std::vector<std::string>& colors) {
    for (std::size_t i = 0; i < colors_.size(); ++i)
        colors_[i] = i < colors.size() ? colors[i] : color("SURFACE_LIGHT");
    update();
}

void MultiColorButton::set_selected(bool selected) {
    selected_ = selected;
    update();
}

int MultiColorButton::caption_width() const {
    return text_.empty() ? 0 : QFontMetrics(caption_font()).horizontalAdvance(QString::fromStdString(text_));
}

// Captions are capitals and digits: the band holds their height, the
// shadow's pixel and a little air.
int MultiColorButton::caption_height() const { return QFontMetrics(caption_font()).capHeight() + 3; }

int MultiColorButton::inline_width() const {
    return 2 * INSET + CAPTION_INDENT + caption_width() + CAPTION_TAIL + STRIPES_LEAST;
}

// The caption's own area: on the first slot where the button is as wide as
// the caption and the three stripes need, else a band above the slots. A
// layout may narrow the button to the band's width, never further.
QSize MultiColorButton::least_for(QSize asked) const {
    if (text_.empty()) return asked;
    const int band_width = 2 * INSET + caption_width() + 2 * CAPTION_TAIL;
    const int slots_width = 2 * INSET + 2 * STRIPES_LEAST;
    QSize least(std::max({asked.width(), band_width, slots_width}), asked.height());
    if (least.width() < inline_width())
        least.setHeight(std::max(least.height(), 2 * INSET + caption_height() + LEAST_SLOT_HEIGHT));
    return least;
}

bool MultiColorButton::caption_above() const {
    return !text_.empty() && std::max(width(), least_size_.width()) < inline_width();
}

int MultiColorButton::slots_top() const { return INSET + (caption_above() ? caption_height() : 0); }

int MultiColorButton::caption_left() const {
    if (!caption_above()) return INSET + CAPTION_INDENT;
    return std::max(INSET + 1, (std::max(width(), least_size_.width()) - caption_width()) / 2);
}

MultiColorButton::Geometry MultiColorButton::slot_geometry() const {
    const int room = caption_above() || text_.empty() ? 0 : CAPTION_INDENT + caption_width() + CAPTION_TAIL;
    return geometry_for_width(std::max(width(), least_size_.width()), room);
}

MultiColorButton::Geometry MultiColorButton::geometry_for_width(int w, int caption_room) {
    Geometry g{};
    g.left = INSET;
    g.right = w - INSET;
    // Half the content, or as much as a caption on it needs where half is less.
    g.primary_width = std::max((g.right - g.left) / 2, std::min(caption_room, g.right - g.left - STRIPES_LEAST));
    g.stripes_start = g.left + g.primary_width + GAP;
    g.stripe_width = std::max(4, (g.right - g.stripes_start - 3) / 4);
    return g;
}

std::optional<int> MultiColorButton::swatch_index_from_x(int x) const {
    const Geometry g = slot_geometry();
    if (x < g.left || x > g.right) return std::nullopt;
    if (x <= g.left + g.primary_width - 1) return 0;
    if (x < g.stripes_start) return std::nullopt;  // the divider
    const int k = (x - g.stripes_start) / (g.stripe_width + GAP);
    if (k <= 2) return k + 1;
    return std::nullopt;
}

void MultiColorButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = std::max(width(), least_size_.width());
    const int h = std::max(height(), least_size_.height());
    const Geometry g = slot_geometry();
    const bool above = caption_above();
    const int top = slots_top();
    const int bottom = h - INSET;
    const std::string face = color("SURFACE_LIGHT");

    p.fillRect(rect(), qcolor(face));
    _draw_round_rect(p, 2, 3, w - 2, h - 2, RADIUS, qcolor(_blend_hex(face, "#000000", 0.35)));
    _draw_round_rect(p, 1, 1, w - 3, h - 4, RADIUS, qcolor(face));
    if (selected_) _draw_round_rect(p, 1, 1, w - 3, h - 4, RADIUS, std::nullopt, qcolor(color("SYS")));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(qcolor(_blend_hex(face, "#ffffff", 0.25)), 1));
    p.drawLine(9, 2, w - 11, 2);

    fill_pixels(p, g.left, top, g.left + g.primary_width - 1, bottom, qcolor(colors_[0]));
    int x = g.stripes_start;
    for (int slot = 1; slot < 4; ++slot) {
        const int x1 = std::min(x + g.stripe_width - 1, g.right);
        fill_pixels(p, x, top, x1, bottom, qcolor(colors_[slot]));
        x += g.stripe_width + GAP;
    }
    if (x - GAP <= g.right) fill_pixels(p, x - GAP, top, g.right, bottom, qcolor(face));

    p.setPen(QPen(qcolor(color("SURFACE")), 1));
    p.drawLine(g.left + g.primary_width, top, g.left + g.primary_width, bottom);

    const QFont font = caption_font();
    p.setFont(font);
    const QFontMetrics fm(font);
    const QString label = QString::fromStdString(text_);
    // Anchored at its left middle on the first slot; in its band, with the
    // capitals' top just below the content's top.
    const int baseline = above ? INSET + 1 + fm.capHeight() : h / 2 + (fm.ascent() - fm.descent()) / 2;
    auto draw_label = [&](int lx, int ly, const QColor& c) {
        p.setPen(c);
        p.drawText(QPoint(lx, ly), label);
    };
    // White with a dark shadow reads on every colour but a light one (MENU's
    // white): there the label turns dark with a light shadow.
    const QColor ground = qcolor(above ? face : colors_[0]);
    const bool light = 0.299 * ground.red() + 0.587 * ground.green() + 0.114 * ground.blue() > 160;
    draw_label(caption_left() + 1, baseline + 1, light ? QColor(255, 255, 255) : QColor(0, 0, 0));
    draw_label(caption_left(), baseline, light ? QColor(0, 0, 0) : QColor(255, 255, 255));
}

void MultiColorButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Q_EMIT left_clicked(e->position().toPoint());
    else if (e->button() == Qt::RightButton) Q_EMIT right_clicked(e->position().toPoint());
}

}  // namespace vx::app
