#pragma once
// The virtual deck's canvas: the deck picture scaled into the view, one
// drawn LED per layout entry, the red notice when the picture or the layout
// is missing, and the connection badge placed clear of the buttons. A left
// click is handed to the deck with its scene position.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QGraphicsView>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include "VirtualLED.hpp"
#include "deck_failures.hpp"
#include "deck_mirror.hpp"
#include "vx/json_io.hpp"

class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace vx::app {

// Default caption by LED id (26 ids).
const std::map<std::string, std::string>& LABEL_MAP();

// The board picture scaled for the last few canvas sizes. The canvas moves
// between a few sizes as the window's banner is shown and hidden with the
// tabs, and a Lanczos pass over the board picture costs tens of
// milliseconds: a size seen lately takes its picture from here.
class ScaledPictures {
public:
    // The picture `source` scaled to w by h, as resize_lanczos makes it.
    const QImage& get(const QImage& source, int w, int h);

private:
    struct Entry {
        qint64 source;
        int w, h;
        QImage picture;
    };
    static constexpr std::size_t KEEP = 3;
    std::vector<Entry> entries_;  // the last used at the back
};

class DeckScene : public QObject {
public:
    using LedList = std::vector<std::pair<std::string, std::unique_ptr<VirtualLED>>>;
    using OnClick = std::function<void(double x, double y)>;

    // The view goes on `container`; `target_w` sizes a canvas not shown yet.
    DeckScene(QWidget* container, int target_w, DeckMirror& mirror, DeckFailures& failures, OnClick on_click);
    ~DeckScene() override;

    QGraphicsView* canvas() const { return canvas_; }
    QGraphicsScene* scene() const { return scene_; }
    const LedList& leds() const { return leds_; }
    VirtualLED* led(const std::string& id) const;
    // Every drawn LED goes; the scene items stay to the view.
    void clear_leds() { leds_.clear(); }

    // The picture and the layout drawn; a null picture shows nothing until
    // the next one.
    void set_picture(QImage picture) { source_picture_ = std::move(picture); }
    const std::optional<json>& layout_data() const { return layout_data_; }
    void set_layout(std::optional<json> layout) { layout_data_ = std::move(layout); }
    bool catchlight() const { return catchlight_; }
    void set_catchlight(bool on) { catchlight_ = on; }
    // Every drawn LED takes the catchlight setting.
    void toggle_catchlight();

    // Draws picture, LEDs and badge again; unless `force`, only when the
    // canvas size changed since the last drawing.
    void _render_scene(bool force);
    // The scene emptied to one centred red line.
    void _show_notice(const QString& text);
    void _update_connection_status();
    // The layout entry under a scene point.
    std::optional<std::string> _hit_test(double x, double y) const;

    // The shown picture: size and offsets in the canvas of the last render.
    int shown_w() const { return shown_w_; }
    int shown_h() const { return shown_h_; }
    int offset_x() const { return off_x_; }
    int offset_y() const { return off_y_; }
    // The red notice on the canvas ("BACKGROUND MISSING", "LAYOUT MISSING"), or empty.
    QString notice_text() const;
    // The connection badge's text, or empty before a scene exists.
    QString badge_text() const;
    // Where the badge's box is on the scene, or empty before a scene exists.
    QRectF badge_rect() const;
    // What each button covers on the scene: its glow and its caption.
    std::vector<QRectF> button_rects() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::pair<int, int> canvas_size() const;
    void add_notice(const QString& text, int cw, int ch);
    void forget_items();

    int target_w_;
    DeckMirror& mirror_;
    DeckFailures& failures_;
    OnClick on_click_;
    QPointer<QGraphicsView> canvas_;
    QObject* canvas_viewport_ = nullptr;  // the view's viewport, for the event filter's address test
    QGraphicsScene* scene_ = nullptr;  // owned by the canvas

    LedList leds_;
    std::optional<json> layout_data_;
    bool catchlight_ = true;
    QImage source_picture_;
    ScaledPictures scaled_pictures_;
    std::pair<int, int> last_canvas_size_{0, 0};
    bool rendered_ = false;
    int shown_w_ = 0, shown_h_ = 0, off_x_ = 0, off_y_ = 0;
    QGraphicsSimpleTextItem* notice_ = nullptr;
    QGraphicsRectItem* badge_box_ = nullptr;
    QGraphicsSimpleTextItem* badge_text_ = nullptr;
    QPoint badge_at_;
    QTimer badge_timer_;
};

}  // namespace vx::app
