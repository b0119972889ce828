#pragma once
// A deck button that shows an LED's four colour slots: the first slot as a
// wide swatch on the left, the other three as narrow stripes on the right.
// It has no action of its own; its owner reacts to left_clicked and
// right_clicked, using swatch_index_from_x to find the slot clicked.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

namespace vx::app {

class MultiColorButton : public QWidget {
    Q_OBJECT
public:
    // width and height in character cells: max(40, 16 w) by max(28, 18 h) pixels.
    MultiColorButton(QWidget* parent, const std::string& text, int width = 6, int height = 2,
                     std::optional<std::string> bg = std::nullopt);

    // The LED the button shows: assistive tools name it with its caption.
    void set_led_name(const std::string& led);
    // The first four colours; missing slots show SURFACE_LIGHT.
    void set_colors(const std::vector<std::string>& colors);
    void set_selected(bool selected);

    // The slot under x (canvas pixels), 0..3, or nothing (outside the content,
    // on the divider, in the free end).
    std::optional<int> swatch_index_from_x(int x) const;

    const std::array<std::string, 4>& colors() const { return colors_; }
    bool selected() const { return selected_; }
    const std::string& text() const { return text_; }

    QSize sizeHint() const override { return min_size_; }
    QSize minimumSizeHint() const override { return least_size_; }
    // Lets the layout give the button less than its size in character cells,
    // down to `least`, where the room is short; never narrower than its
    // caption needs.
    void set_least_size(QSize least);

    // The geometry of a canvas w pixels wide whose first slot must hold
    // `caption_room` pixels of caption (none for 0).
    struct Geometry {
        int left, right;  // content area, inclusive
        int primary_width;
        int stripes_start;
        int stripe_width;
    };
    static Geometry geometry_for_width(int w, int caption_room = 0);
    // This button's slots at its drawn size: from slots_top() down, below a
    // caption that has a band of its own where the button is too narrow to
    // hold it on the first slot beside the stripes.
    Geometry slot_geometry() const;
    int slots_top() const;
    bool caption_above() const;
    // The caption's left end, width and height as drawn.
    int caption_left() const;
    int caption_width() const;
    int caption_height() const;

Q_SIGNALS:
    void left_clicked(QPoint pos);
    void right_clicked(QPoint pos);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    std::string text_;
    std::array<std::string, 4> colors_;
    bool selected_ = false;
    // The width that holds the caption on the first slot beside the stripes.
    int inline_width() const;
    QSize least_for(QSize asked) const;
    QSize min_size_;
    QSize least_size_;
};

}  // namespace vx::app
