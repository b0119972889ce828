/*
 * Turns mouse drags and wheel turns into values on a fixed grid and draws the result as an arc, a
 * pointer and a number. The canvas forwards pointer events to the dial, which rounds the new value
 * and writes it to the variable; the variable's change signal then triggers the redraw. Nothing is
 * repainted directly by the input path, so a write from elsewhere takes the same route. Without a
 * variable the dial rests at the start of its range and ignores input.
 */
#include "CompactDial.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "canvas_paint.hpp"
#include "fonts.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace {
constexpr double PI = 3.14159265358979323846;
}

// The knob's drawing surface; pointer events go to the dial.
class DialCanvas : public QWidget {
public:
    // The dial is also the Qt parent and deletes this canvas with itself, so the raw pointer stays
    // valid for the canvas's life.
    DialCanvas(CompactDial* dial) : QWidget(dial), dial_(dial) { setFixedSize(76, 76); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), qcolor(dial_->bg_));
        p.setRenderHint(QPainter::Antialiasing, true);
        int w = width();
        int h = height();
        if (w <= 1 || h <= 1) w = h = 76;
        const int cx = w / 2;
        const int cy = h / 2;
        // At the fixed size of 76 this gives 76 / 2 - 8 = 30, which leaves room for half of the 6
        // pixel pen outside the circle.
        const int r = std::min(w, h) / 2 - 8;
        const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
        const int angle = dial_->pointer_angle();

        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor("#2f2f2f"), 6));
        p.drawEllipse(box);
        p.setPen(QPen(QColor("#3a3a3a"), 6, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arcs in sixteenths of a degree, counter-clockwise from 3 o'clock, hence the
        // factor 16.
        p.drawArc(box, 135 * 16, 270 * 16);
        p.setPen(QPen(qcolor(dial_->accent_), 6, Qt::SolidLine, Qt::FlatCap));
        // At the minimum the difference is 0; one degree is drawn all the same, so the accent
        // colour never disappears.
        p.drawArc(box, 135 * 16, std::max(1, angle - 135) * 16);

        const double rad = angle * PI / 180.0;
        // Screen y grows downwards, so the sine is subtracted. At 270 degrees with r = 30 the tip
        // lies 24 pixels straight below the centre.
        const QPointF tip(cx + static_cast<int>((r - 6) * std::cos(rad)), cy - static_cast<int>((r - 6) * std::sin(rad)));
        const QColor pointer = qcolor(dial_->fg_);
        p.setPen(QPen(pointer, 2));
        p.drawLine(QPointF(cx, cy), tip);
        p.setPen(Qt::NoPen);
        p.setBrush(pointer);
        p.drawEllipse(QPointF(cx, cy), 3, 3);
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Screen coordinates keep the drag distance right when the pointer moves outside the small
        // canvas.
        if (e->button() == Qt::LeftButton) dial_->press_at(e->globalPosition().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) dial_->drag_to(e->globalPosition().y());
    }
    void wheelEvent(QWheelEvent* e) override {
        // X11's wheel buttons 4 and 5 arrive here as wheel turns as well.
        const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
        dial_->step(delta > 0 ? 1 : -1);
        e->accept();
    }
    void resizeEvent(QResizeEvent*) override { update(); }

private:
    CompactDial* dial_;
};

CompactDial::CompactDial(QWidget* parent, const std::string& caption, NumberVar* variable, double from, double to,
                         Options options)
    : QWidget(parent),
      var_(variable),
      from_(from),
      to_(to),
      resolution_(options.resolution),
      bg_(options.bg.empty() ? color("CHARCOAL") : options.bg),
      fg_(options.fg.empty() ? std::string("white") : options.fg),
      accent_(options.accent.empty() ? color("P1") : options.accent) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(bg_));
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    caption_label_ = new QLabel(QString::fromStdString(caption), this);
    caption_label_->setFont(make_font(UI_FAMILY, 8, "bold"));
    caption_label_->setStyleSheet(QString("color: %1; background: %2;")
                                      .arg(QString::fromStdString(color("TEXT_DIM")), QString::fromStdString(bg_)));
    caption_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption_label_);

    canvas_ = new DialCanvas(this);
    layout->addWidget(canvas_, 0, Qt::AlignHCenter);

    value_label_ = new QLabel(this);
    value_label_->setFont(make_font(MONO_FAMILY, 8, "bold"));
    value_label_->setStyleSheet(
        QString("color: %1; background: %2;").arg(QString::fromStdString(fg_), QString::fromStdString(bg_)));
    value_label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(value_label_);

    // The connection ends with the dial, so writes after its destruction
    // touch nothing of it.
    if (var_) connect(var_, &NumberVar::changed, this, [this](double) { redraw(); });
    // Connecting emits nothing, so the first text is set here. It needs both the canvas and the
    // value label, which is why it comes last.
    redraw();
}

// Snaps to steps counted from the start of the range, not from zero. With a range of 0 to 1 and a
// resolution of 0.1, 0.26 is 2.6 steps, rounds to 3 and gives 0.3. A resolution of 0 or less only
// clamps.
double CompactDial::quantize(double value) const {
    const double lo = std::min(from_, to_);
    const double hi = std::max(from_, to_);
    double v = std::clamp(value, lo, hi);
    if (resolution_ > 0) {
        const double steps = std::nearbyint((v - from_) / resolution_);
        v = from_ + steps * resolution_;
    }
    // Rounding can step past the end: with 0 to 1 and a resolution of 0.6, the value 1 becomes 2
    // steps, or 1.2, and is brought back to 1.
    return std::clamp(v, lo, hi);
}

void CompactDial::set_value(double value) {
    if (var_) var_->set(quantize(value));
}

// Returns the variable's raw value, which may lie off the grid or out of range if someone else
// wrote it; the drawing code quantizes it first.
double CompactDial::get_value() const { return var_ ? var_->get() : from_; }

void CompactDial::step(int direction) { set_value(get_value() + resolution_ * direction); }

std::string CompactDial::value_text(double value) const {
    // Decimals follow the resolution: 1 shows none, 0.5 shows one, 0.25 shows two.
    int decimals = 2;
    if (resolution_ >= 1) decimals = 0;
    else if (resolution_ >= 0.1) decimals = 1;
    return QString::number(value, 'f', decimals).toStdString();
}

int CompactDial::pointer_angle() const {
    const double value = quantize(get_value());
    // An empty range would divide by zero, so it points to the minimum. For 5 in 0 to 10, t is 0.5
    // and the angle 135 + 135 = 270, straight down.
    const double t = to_ == from_ ? 0.0 : (value - from_) / (to_ - from_);
    return 135 + static_cast<int>(270 * t);
}

void CompactDial::press_at(double screen_y) {
    dragging_ = true;
    drag_start_y_ = screen_y;
    drag_start_value_ = get_value();
}

void CompactDial::drag_to(double screen_y) {
    if (!dragging_) return;
    const double span = std::max(1e-9, to_ - from_);
    // Measured from the press and not from the last move, so rounding does not add up along the
    // drag. In a range of 0 to 10, 12 pixels up from 5 gives 5 + 12 * 10 / 120 = 6.
    set_value(drag_start_value_ + (drag_start_y_ - screen_y) * (span / 120.0));
}

void CompactDial::redraw() {
    value_label_->setText(QString::fromStdString(value_text(quantize(get_value()))));
    canvas_->update();
}

}  // namespace vx::app
