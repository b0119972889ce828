/*
 * Turns colour texts into toolkit colours, builds rounded outlines as paths and fills pixel ranges
 * given by their inclusive ends.
 */
#include "canvas_paint.hpp"

#include <algorithm>
#include <array>

namespace vx::app {

QColor qcolor(const std::string& text) {
    QColor c(QString::fromStdString(text));
    return c.isValid() ? c : QColor(0, 0, 0);
}

QPainterPath round_rect_path(double x0, double y0, double x1, double y1, int radius) {
    const int r = std::max(0, radius);
    QPainterPath path;
    if (r == 0) {
        path.addRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        return path;
    }
    const std::array<QPointF, 12> p{QPointF(x0 + r, y0), QPointF(x1 - r, y0), QPointF(x1, y0),     QPointF(x1, y0 + r),
                                    QPointF(x1, y1 - r), QPointF(x1, y1),     QPointF(x1 - r, y1), QPointF(x0 + r, y1),
                                    QPointF(x0, y1),     QPointF(x0, y1 - r), QPointF(x0, y0 + r), QPointF(x0, y0)};
    const auto n = p.size();
    // The remainder wraps the last point to the first, so the closing curve ends where the path
    // began.
    auto mid = [&](std::size_t a, std::size_t b) { return (p[a % n] + p[b % n]) / 2.0; };
    path.moveTo(mid(n - 1, 0));
    // A point on a straight edge gives a straight piece, and only the four vertices bend the line.
    // With radius 8 the curve leaves the edge 4 pixels before the corner, midway between p[1] and
    // p[2].
    for (std::size_t i = 0; i < n; ++i) path.quadTo(p[i], mid(i, i + 1));
    path.closeSubpath();
    return path;
}

QPainterPath _draw_round_rect(QPainter& painter, double x0, double y0, double x1, double y1, int radius,
                              const std::optional<QColor>& fill, const std::optional<QColor>& outline) {
    const QPainterPath path = round_rect_path(x0, y0, x1, y1, radius);
    painter.save();
    // Outlines stay crisp one-pixel lines; filled faces get smooth corners.
    painter.setRenderHint(QPainter::Antialiasing, !outline);
    painter.setPen(outline ? QPen(*outline, 1) : QPen(Qt::NoPen));
    painter.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
    painter.drawPath(path);
    painter.restore();
    return path;
}

void fill_pixels(QPainter& painter, int x0, int y0, int x1, int y1, const QColor& colour) {
    // An end before its start means an empty range, which draws nothing; equal ends still draw one
    // pixel.
    if (x1 < x0 || y1 < y0) return;
    // QRect takes a size, hence the + 1: 3..47 is 45 pixels.
    painter.fillRect(QRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1), colour);
}

}  // namespace vx::app
