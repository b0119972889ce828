/*
 * Keeps a drawing as a list of items and paints the whole list, in the order added, whenever Qt
 * asks for it. add and clear change the list and request a repaint; paintEvent walks it later
 * under one scale factor. Pointer positions are divided by that same factor, so the owner draws
 * and receives presses in one coordinate system whatever the widget's real size. Resize and show
 * events call on_resize, which gives the owner the chance to draw again at the new size.
 */
#include "draw_canvas.hpp"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "canvas_paint.hpp"
#include "guarded.hpp"

namespace vx::app {

DrawCanvas::DrawCanvas(QWidget* parent, const std::string& background) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(background));
    setPalette(pal);
}

void DrawCanvas::set_height_range(int least, int most) {
    // The largest height becomes the preferred one, so the layout shrinks the canvas towards
    // `least` only when room is short. updateGeometry makes the layout ask for the new hint.
    hint_height_ = most;
    setMinimumHeight(least);
    setMaximumHeight(most);
    updateGeometry();
}

QSize DrawCanvas::sizeHint() const { return hint_height_ > 0 ? QSize(0, hint_height_) : QWidget::sizeHint(); }

// The smaller of the two ratios wins, so the drawing fits both ways without distortion. A drawing
// 400 x 200 on a canvas 300 x 100 gives 0.75 across and 0.5 down, hence 0.5. A drawing size of 0
// leaves that direction out, and the result never exceeds 1.
double DrawCanvas::scale() const {
    double s = 1.0;
    if (drawing_height_ > 0 && height() > 0 && height() < drawing_height_)
        s = static_cast<double>(height()) / drawing_height_;
    if (drawing_width_ > 0 && width() > 0 && width() < drawing_width_)
        s = std::min(s, static_cast<double>(width()) / drawing_width_);
    return s;
}

void DrawCanvas::clear() {
    items_.clear();
    update();
}

// The returned id is the item's index, so it holds until clear empties the list.
int DrawCanvas::add(CanvasItem item) {
    items_.push_back(std::move(item));
    update();
    return static_cast<int>(items_.size()) - 1;
}

std::vector<std::string> DrawCanvas::texts() const {
    std::vector<std::string> out;
    for (const auto& i : items_)
        if (i.kind == CanvasItem::Kind::text) out.push_back(i.text.toStdString());
    return out;
}

namespace {

QColor with_alpha(const std::string& colour, double alpha) {
    QColor c = qcolor(colour);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

}  // namespace

void DrawCanvas::paintEvent(QPaintEvent*) {
    guarded("canvas drawing", [&] {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale(), scale());
        for (const auto& i : items_) {
            if (i.hidden) continue;
            QPen pen = i.outline.empty() ? QPen(Qt::NoPen) : QPen(with_alpha(i.outline, i.outline_alpha), i.width);
            QBrush brush = i.fill.empty() ? QBrush(Qt::NoBrush) : QBrush(with_alpha(i.fill, i.fill_alpha));
            switch (i.kind) {
                case CanvasItem::Kind::rect:
                    p.setPen(pen);
                    p.setBrush(brush);
                    p.drawRect(i.rect);
                    break;
                case CanvasItem::Kind::oval:
                    p.setPen(pen);
                    p.setBrush(brush);
                    p.drawEllipse(i.rect);
                    break;
                case CanvasItem::Kind::line: {
                    // A path needs a start and at least one further point.
                    if (i.points.size() < 2) break;
                    p.setPen(QPen(qcolor(i.fill.empty() ? i.outline : i.fill), i.width));
                    p.setBrush(Qt::NoBrush);
                    QPainterPath path(i.points.front());
                    for (std::size_t k = 1; k < i.points.size(); ++k) {
                        // A smooth line uses its inner points as control points and ends each
                        // curve halfway to the next point, so neighbouring curves meet without a
                        // corner. With points 0 to 3 it curves to the middle of 1 and 2, then to
                        // the middle of 2 and 3, and ends straight at 3.
                        if (i.smooth && k + 1 < i.points.size()) {
                            const QPointF mid = (i.points[k] + i.points[k + 1]) / 2.0;
                            path.quadTo(i.points[k], mid);
                        } else {
                            path.lineTo(i.points[k]);
                        }
                    }
                    p.drawPath(path);
                    break;
                }
                case CanvasItem::Kind::text: {
                    if (i.points.empty()) break;
                    p.setPen(qcolor(i.fill.empty() ? "white" : i.fill));
                    p.setFont(i.font);
                    const QFontMetrics fm(i.font);
                    const QRect box = fm.boundingRect(i.text);
                    QPointF at = i.points.front();
                    // drawText takes the left end of the baseline, so each anchor is converted to
                    // that. For center, an ascent of 12 and a descent of 4 put the baseline 4
                    // below the point.
                    if (i.anchor == CanvasItem::Anchor::center) at -= QPointF(box.width() / 2.0, -fm.ascent() / 2.0 + fm.descent() / 2.0);
                    else if (i.anchor == CanvasItem::Anchor::ne) at += QPointF(-box.width(), fm.ascent());
                    else at += QPointF(0, fm.ascent());
                    p.drawText(at, i.text);
                    break;
                }
            }
        }
    });
}

void DrawCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // A resize before the first show does not count as laid out, so canvas_width and canvas_height
    // keep answering 1 until then.
    if (isVisible()) laid_out_ = true;
    if (on_resize) guarded("canvas resize", [&] { on_resize(); });
}

void DrawCanvas::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    laid_out_ = true;
    if (on_resize) guarded("canvas shown", [&] { on_resize(); });
}

void DrawCanvas::mousePressEvent(QMouseEvent* e) {
    // Dividing by the scale turns a widget position into a drawing position: a press at 150 with
    // scale 0.5 reports 300.
    if (on_pointer && e->button() == Qt::LeftButton)
        guarded("canvas press", [&] { on_pointer(static_cast<int>(e->position().x() / scale()), true); });
}

void DrawCanvas::mouseMoveEvent(QMouseEvent* e) {
    // A move event carries the held buttons in buttons(); its button() is empty, so the test
    // differs from the one for a press.
    if (on_pointer && (e->buttons() & Qt::LeftButton))
        guarded("canvas drag", [&] { on_pointer(static_cast<int>(e->position().x() / scale()), false); });
}

}  // namespace vx::app
