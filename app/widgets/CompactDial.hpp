#pragma once
// A small rotary knob bound to a numeric variable: 270 degrees of arc from the
// upper left (minimum) round the bottom to the upper right (maximum). Drag up
// to raise the value (120 pixels cover the range), or turn the wheel one
// resolution step at a time. The dial writes only through the variable and
// redraws on every change of it, from any source.

#include <string>

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace vx::app {

// A numeric value that notifies every change (the dial's model).
class NumberVar : public QObject {
    Q_OBJECT
public:
    explicit NumberVar(double value = 0.0, QObject* parent = nullptr) : QObject(parent), value_(value) {}
    double get() const { return value_; }
    void set(double value) {
        value_ = value;
        Q_EMIT changed(value_);
    }

Q_SIGNALS:
    void changed(double value);

private:
    double value_;
};

struct CompactDialOptions {
    double resolution = 0.1;
    std::string bg{};      // default CHARCOAL
    std::string fg = "white";
    std::string accent{};  // default P1
};

class CompactDial : public QWidget {
    Q_OBJECT
public:
    using Options = CompactDialOptions;

    CompactDial(QWidget* parent, const std::string& caption, NumberVar* variable, double from, double to,
                Options options);
    CompactDial(QWidget* parent, const std::string& caption, NumberVar* variable, double from, double to)
        : CompactDial(parent, caption, variable, from, to, Options{}) {}

    double quantize(double value) const;
    void set_value(double value);
    double get_value() const;
    void step(int direction);
    std::string value_text(double value) const;

    // The pointer's angle for the present value, degrees counter-clockwise from 3 o'clock.
    int pointer_angle() const;
    // The value arc's extent in degrees.
    int value_extent() const { return std::max(1, pointer_angle() - 135); }

    QWidget* canvas() const { return canvas_; }
    QLabel* value_label() const { return value_label_; }
    QLabel* caption_label() const { return caption_label_; }

    const std::string& accent() const { return accent_; }
    const std::string& pointer_color() const { return fg_; }

    // Pointer handling of the canvas (screen y of the pointer).
    void press_at(double screen_y);
    void drag_to(double screen_y);

private:
    friend class DialCanvas;
    void redraw();

    QPointer<NumberVar> var_;
    double from_;
    double to_;
    double resolution_;
    std::string bg_;
    std::string fg_;
    std::string accent_;
    bool dragging_ = false;
    double drag_start_y_ = 0.0;
    double drag_start_value_ = 0.0;
    QWidget* canvas_ = nullptr;
    QLabel* caption_label_ = nullptr;
    QLabel* value_label_ = nullptr;
};

}  // namespace vx::app
