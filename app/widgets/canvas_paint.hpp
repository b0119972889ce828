#pragma once
// Drawing primitives of the canvas-drawn widgets.

#include <optional>
#include <string>

#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace vx::app {

// A colour text for the toolkit: "#rrggbb" or a colour name; an unknown name
// gives black.
QColor qcolor(const std::string& text);

// The outline of a rounded rectangle: twelve points (each corner doubled
// around its vertex) joined by a closed smoothed curve, each vertex the
// control point of the curve between the midpoints of its two edges. A radius
// of 0 gives the plain rectangle.
QPainterPath round_rect_path(double x0, double y0, double x1, double y1, int radius);

// Draws that shape with an optional fill and outline (1 pixel); returns the path.
QPainterPath _draw_round_rect(QPainter& painter, double x0, double y0, double x1, double y1, int radius,
                              const std::optional<QColor>& fill, const std::optional<QColor>& outline = std::nullopt);

// A filled rectangle covering the pixels x0..x1 and y0..y1 (both ends included).
void fill_pixels(QPainter& painter, int x0, int y0, int x1, int y1, const QColor& colour);

}  // namespace vx::app
