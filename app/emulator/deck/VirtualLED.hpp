#pragma once
// One lit button of the virtual deck, drawn on the deck's scene, bottom to
// top: glow, bezel, lens, catchlight reflection, then its caption.

#include <optional>
#include <string>

#include <QBrush>

class QGraphicsEllipseItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace vx::app {

// The 25 % and 50 % stipples of the glow and the catchlight, in the colour given.
QBrush stipple_brush(const QColor& colour, int percent);

class VirtualLED {
public:
    // label_type: "INSIDE", "BELOW", "ABOVE"; anything else has no caption.
    VirtualLED(QGraphicsScene* canvas, double x, double y, double r, const std::string& label,
               const std::string& label_type, bool catchlight_enabled = true);
    VirtualLED(const VirtualLED&) = delete;
    VirtualLED& operator=(const VirtualLED&) = delete;
    // The items belong to the scene; a render clears them with it.
    ~VirtualLED() = default;

    // "#rrggbb" lights the LED; nothing, "", "#000000", "000000" and "0,0,0" turn it off.
    void set_color(const std::optional<std::string>& colour);
    void set_catchlight_mode(bool enabled);
    void update_reflection_visibility();

    bool is_lit = false;
    bool catchlight_enabled = true;

    const std::optional<std::string>& colour() const { return colour_; }
    bool near_white() const { return near_white_; }
    const std::string& label_type() const { return label_type_; }
    double x() const { return x_; }
    double y() const { return y_; }
    double r() const { return r_; }

    QGraphicsEllipseItem* glow() const { return glow_; }
    QGraphicsEllipseItem* bezel() const { return bezel_; }
    QGraphicsEllipseItem* lens() const { return lens_; }
    QGraphicsEllipseItem* reflection() const { return reflection_; }
    QGraphicsSimpleTextItem* caption() const { return caption_; }
    // The caption that recolours with the LED (INSIDE only).
    QGraphicsSimpleTextItem* inside_caption() const { return inside_caption_; }

private:
    double x_, y_, r_;
    std::string label_type_;
    std::optional<std::string> colour_;
    bool near_white_ = false;
    QGraphicsEllipseItem* glow_ = nullptr;
    QGraphicsEllipseItem* bezel_ = nullptr;
    QGraphicsEllipseItem* lens_ = nullptr;
    QGraphicsEllipseItem* reflection_ = nullptr;
    QGraphicsSimpleTextItem* caption_ = nullptr;
    QGraphicsSimpleTextItem* inside_caption_ = nullptr;
};

}  // namespace vx::app
