#include "MultiColorButton.hpp"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "canvas_paint.hpp"
#include "fonts.hpp"
#include "vx_theme.hpp"
#include "widget_colours.hpp"

namespace vx::app {

namespace {
constexpr int INSET = 3;
constexpr int GAP = 1;
constexpr int RADIUS = 7;
}  // namespace

MultiColorButton::MultiColorButton(QWidget* parent, const std::string& text, int width, int height,
                                   std::optional<std::string> bg)
    : QWidget(parent), text_(text) {
    const std::string base = bg.value_or(color("SURFACE_LIGHT"));
    colors_.fill(base);
    min_size_ = QSize(std::max(40, width * 16), std::max(28, height * 18));
    least_size_ = min_size_;
    setMinimumSize(min_size_);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(color("SURFACE_LIGHT")));
    setPalette(pal);
}

void MultiColorButton::set_least_size(QSize least) {
    least_size_ = least.boundedTo(min_size_);
    setMinimumSize(least_size_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    updateGeometry();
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

MultiColorButton::Geometry MultiColorButton::geometry_for_width(int w) {
    Geometry g{};
    g.left = INSET;
    g.right = w - INSET;
    g.primary_width = (g.right - g.left) / 2;
    g.stripes_start = g.left + g.primary_width + GAP;
    g.stripe_width = std::max(4, (g.right - g.stripes_start - 3) / 4);
    return g;
}

std::optional<int> MultiColorButton::swatch_index_from_x(int x) const {
    const Geometry g = geometry_for_width(std::max(width(), least_size_.width()));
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
    const Geometry g = geometry_for_width(w);
    const int top = INSET;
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

    const QFont font = make_font(UI_FAMILY, 8, "bold");
    p.setFont(font);
    const QFontMetrics fm(font);
    const QString label = QString::fromStdString(text_);
    auto draw_label = [&](int lx, int ly, const QColor& c) {
        p.setPen(c);
        // Anchored at its left middle.
        p.drawText(QPoint(lx, ly + (fm.ascent() - fm.descent()) / 2), label);
    };
    // White with a dark shadow reads on every colour but a light one (MENU's
    // white): there the label turns dark with a light shadow.
    const QColor primary = qcolor(colors_[0]);
    const bool light = 0.299 * primary.red() + 0.587 * primary.green() + 0.114 * primary.blue() > 160;
    draw_label(g.left + 9, h / 2 + 1, light ? QColor(255, 255, 255) : QColor(0, 0, 0));
    draw_label(g.left + 8, h / 2, light ? QColor(0, 0, 0) : QColor(255, 255, 255));
}

void MultiColorButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) Q_EMIT left_clicked(e->position().toPoint());
    else if (e->button() == Qt::RightButton) Q_EMIT right_clicked(e->position().toPoint());
}

}  // namespace vx::app
