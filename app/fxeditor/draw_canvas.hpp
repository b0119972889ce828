#pragma once
// A drawing surface that keeps what was drawn as a list of items (rectangles,
// ovals, lines, texts), so that a drawing can be cleared and redrawn in
// pieces and an item's colours changed later, as the previews do for each
// LED. Tests read the items back instead of pixels.

#include <functional>
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace vx::app {

struct CanvasItem {
    enum class Kind { rect, oval, line, text };
    enum class Anchor { nw, center, ne };
    Kind kind = Kind::rect;
    QRectF rect;                  // rect, oval
    std::vector<QPointF> points;  // line; text: its anchor point
    std::string fill;             // empty: none
    std::string outline;          // empty: none
    double width = 1.0;
    double fill_alpha = 1.0;      // stipple as opacity
    double outline_alpha = 1.0;
    bool smooth = false;
    bool hidden = false;
    QString text;
    QFont font;
    Anchor anchor = Anchor::nw;
    std::string tag;
};

class DrawCanvas : public QWidget {
public:
    explicit DrawCanvas(QWidget* parent, const std::string& background);

    void clear();
    int add(CanvasItem item);
    CanvasItem& item(int id) { return items_.at(static_cast<std::size_t>(id)); }
    const std::vector<CanvasItem>& items() const { return items_; }
    // The texts drawn, in drawing order.
    std::vector<std::string> texts() const;
    // The width and height as the drawings see them: the size the layout gave
    // the canvas when it was last on screen (a hidden page keeps it), and 1
    // before it was ever shown, so that the drawings take their fallback sizes.
    // A canvas showing its drawings scaled down reports the size they see.
    int canvas_width() const { return isVisible() || laid_out_ ? seen(width()) : 1; }
    int canvas_height() const { return isVisible() || laid_out_ ? seen(height()) : 1; }

    // The heights the layout may give the canvas: `most` when it has the
    // room, down to `least` when the window is short.
    void set_height_range(int least, int most);
    // Drawings made for a canvas `height` pixels high: a shorter canvas shows
    // them whole, scaled down to its height.
    void set_drawing_height(int height) { drawing_height_ = height; }
    // Drawings `width` pixels wide (0: as wide as the canvas): a narrower
    // canvas shows them whole, scaled down to its width.
    void set_drawing_width(int width) { drawing_width_ = width; }
    // The factor the drawings are shown at (1 unless scaled down).
    double scale() const;
    QSize sizeHint() const override;

    std::function<void()> on_resize;
    // A press (true) or drag (false) at x.
    std::function<void(int x, bool press)> on_pointer;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // A page shown again redraws: what was drawn while it was hidden may have
    // been drawn at another size.
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    int seen(int pixels) const { return static_cast<int>(pixels / scale()); }
    std::vector<CanvasItem> items_;
    bool laid_out_ = false;
    int hint_height_ = 0;
    int drawing_height_ = 0;
    int drawing_width_ = 0;
};

}  // namespace vx::app
