/*
 * Draws the deck picture, its LEDs and the connection badge on a graphics scene, and turns clicks
 * into scene positions. A render fits the picture to the canvas, stores its shown size and
 * offsets, empties the scene and builds the items anew from the layout. _hit_test maps the layout
 * with those stored numbers, so its arithmetic must match the render's. Clearing the scene deletes
 * its items, so forget_items has to run before each clear. Viewport resizes cause a render, and a
 * one-second timer keeps the badge current.
 */
#include "deck_scene.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QMouseEvent>

#include "deckview/lanczos.hpp"

namespace vx::deckview {}

namespace vx::app {

namespace {

// The deck viewer's resampler, wherever its namespace ends up.
using namespace vx::deckview;

// The badge lies above the notice, and its text at 1001 above its own box.
constexpr double BADGE_Z = 1000.0;
constexpr double NOTICE_Z = 900.0;

QFont segoe(int points, bool bold) {
    QFont f("Segoe UI");
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

// A missing or non-numeric field counts as 0, so an entry without rel_x sits at the picture's left
// edge.
double number_or_zero(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

// The badge's size on the canvas.
constexpr int BADGE_W = 220;
constexpr int BADGE_H = 22;

// Where a badge of BADGE_W by BADGE_H goes: at `wanted` unless that covers
// one of the `taken` rectangles (the buttons and their captions), else at the
// canvas place nearest to it, in steps of 4 pixels, that covers none; at
// `wanted` after all when the canvas has no such place.
QPoint clear_badge_place(QPoint wanted, QSize canvas, const std::vector<QRectF>& taken) {
    // Rectangles that only share an edge do not intersect, so a badge may touch a button.
    const auto clear = [&](QPoint at) {
        const QRectF box(at, QSizeF(BADGE_W, BADGE_H));
        return std::none_of(taken.begin(), taken.end(), [&](const QRectF& t) { return box.intersects(t); });
    };
    if (clear(wanted)) return wanted;
    std::optional<QPoint> best;
    long best_distance = 0;
    constexpr int STEP = 4;
    // The bounds keep the whole badge on the canvas. One narrower than 220 or lower than 22 offers
    // no place, and `wanted` is returned.
    for (int y = 0; y + BADGE_H <= canvas.height(); y += STEP)
        for (int x = 0; x + BADGE_W <= canvas.width(); x += STEP) {
            const long dx = x - wanted.x(), dy = y - wanted.y();
            const long distance = dx * dx + dy * dy;
            // The cheap distance test comes first, as clear() may walk every rectangle. At equal
            // distance the earlier place stays, the upper one and then the left one.
            if (best && distance >= best_distance) continue;
            if (!clear(QPoint(x, y))) continue;
            best = QPoint(x, y);
            best_distance = distance;
        }
    return best.value_or(wanted);
}

// The size test guards the subtraction, which would wrap around for a tail longer than the text.
bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Built once, on the first call. TRACKBALL maps to empty text on purpose of the lookup: being
// found, it gets no caption instead of its id.
const std::map<std::string, std::string>& LABEL_MAP() {
    static const std::map<std::string, std::string> m{
        {"P1_A", "A"},        {"P2_A", "A"},        {"P1_B", "B"},        {"P2_B", "B"},
        {"P1_C", "C"},        {"P2_C", "C"},        {"P1_X", "X"},        {"P2_X", "X"},
        {"P1_Y", "Y"},        {"P2_Y", "Y"},        {"P1_Z", "Z"},        {"P2_Z", "Z"},
        {"P1_R1", "RB/R1"},   {"P2_R1", "RB/R1"},   {"P1_L1", "LB/L1"},   {"P2_L1", "LB/L1"},
        {"P1_R2", "RT/R2"},   {"P2_R2", "RT/R2"},   {"P1_L2", "LT/L2"},   {"P2_L2", "LT/L2"},
        {"REWIND", "\u00AB"}, {"REWIND_ALT", "\u00BB"}, {"MENU", "\u2261"}, {"P1_START", "P1"},
        {"P2_START", "P2"},   {"TRACKBALL", ""},
    };
    return m;
}

// The cache key changes when an image's pixels are changed, so a new board picture misses even at
// a known size. The returned reference holds only until the next call, which may move or drop
// entries.
const QImage& ScaledPictures::get(const QImage& source, int w, int h) {
    const qint64 key = source.cacheKey();
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.source == key && e.w == w && e.h == h; });
    if (found != entries_.end()) {
        // Moves the hit to the back and keeps the order of the rest: a hit on A in A, B, C leaves
        // B, C, A.
        std::rotate(found, found + 1, entries_.end());
        return entries_.back().picture;
    }
    // The front entry is the one unused for longest.
    if (entries_.size() >= KEEP) entries_.erase(entries_.begin());
    entries_.push_back(Entry{key, w, h, resize_lanczos(source, w, h)});
    return entries_.back().picture;
}

// The mirror and the failure recorder are kept by reference and must outlive the scene object.
DeckScene::DeckScene(QWidget* container, int target_w, DeckMirror& mirror, DeckFailures& failures, OnClick on_click)
    : target_w_(target_w), mirror_(mirror), failures_(failures), on_click_(std::move(on_click)) {
    // Single shot, because each status update starts the timer again.
    badge_timer_.setSingleShot(true);
    connect(&badge_timer_, &QTimer::timeout, this,
            [this] { failures_.guarded("connection badge", [this] { _update_connection_status(); }); });

    canvas_ = new QGraphicsView(container);
    scene_ = new QGraphicsScene(canvas_);
    canvas_->setScene(scene_);
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setBackgroundBrush(Qt::black);
    canvas_->setStyleSheet("background: black;");
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With this alignment, no anchors and a scene rectangle as large as the canvas, scene
    // coordinates are viewport pixels counted from the top left.
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas_->setRenderHint(QPainter::Antialiasing);
    canvas_->setTransformationAnchor(QGraphicsView::NoAnchor);
    canvas_->setResizeAnchor(QGraphicsView::NoAnchor);
    canvas_viewport_ = canvas_->viewport();
    canvas_viewport_->installEventFilter(this);
    // Clears the raw pointer with the viewport, so that a later object at the same address is not
    // taken for it.
    connect(canvas_viewport_, &QObject::destroyed, this, [this] { canvas_viewport_ = nullptr; });
}

// The view stays with its container and the items with their scene; only the LED wrappers go here.
DeckScene::~DeckScene() {
    badge_timer_.stop();
    leds_.clear();
}

bool DeckScene::eventFilter(QObject* watched, QEvent* event) {
    try {
        // The viewport, not the view: the view hears of its new size before
        // it has resized its viewport. The watched object is compared by
        // address only, and the view touched only for the two events that
        // matter, since the viewport still hears events while the view is
        // being destroyed.
        const QEvent::Type type = event->type();
        const bool on_canvas = watched == canvas_viewport_ && canvas_viewport_ != nullptr;
        if (on_canvas && type == QEvent::Resize && canvas_) {
            _render_scene(false);
        } else if (on_canvas && type == QEvent::MouseButtonPress && canvas_) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton && on_click_) {
                const QPointF p = canvas_->mapToScene(me->position().toPoint());
                on_click_(p.x(), p.y());
            }
        }
    } catch (const std::exception& e) {
        failures_.note_failure("canvas event", e.what());
    } catch (...) {
        failures_.note_failure("canvas event", "unknown failure");
    }
    // The event is passed on, not consumed, even after a click was handled.
    return QObject::eventFilter(watched, event);
}

std::pair<int, int> DeckScene::canvas_size() const {
    // A canvas that has not been shown yet has no size of its own.
    const bool shown = canvas_ && canvas_->isVisible();
    const int w = shown ? canvas_->viewport()->width() : 0;
    const int h = shown ? canvas_->viewport()->height() : 0;
    // With target_w 800, a canvas not yet shown counts as 800 by 400.
    return {w > 1 ? w : target_w_, h > 1 ? h : target_w_ / 2};
}

// Call before scene_->clear(), which deletes the items these pointers name. A null badge box also
// tells the next status update to build a new badge.
void DeckScene::forget_items() {
    leds_.clear();
    notice_ = nullptr;
    badge_box_ = nullptr;
    badge_text_ = nullptr;
}

void DeckScene::add_notice(const QString& text, int cw, int ch) {
    notice_ = scene_->addSimpleText(text, segoe(16, true));
    notice_->setBrush(Qt::red);
    const QRectF b = notice_->boundingRect();
    notice_->setPos(cw / 2.0 - b.width() / 2.0, ch / 2.0 - b.height() / 2.0);
    notice_->setZValue(NOTICE_Z);
}

void DeckScene::_show_notice(const QString& text) {
    forget_items();
    // While a notice stands, this stops hit tests and badge drawing, and lets the next unforced
    // render draw even at an unchanged size.
    rendered_ = false;
    if (!scene_) return;
    scene_->clear();
    const auto [cw, ch] = canvas_size();
    scene_->setSceneRect(0, 0, cw, ch);
    add_notice(text, cw, ch);
}

void DeckScene::_render_scene(bool force) {
    // Without a picture the scene is left as it is, including a notice on it.
    if (source_picture_.isNull() || !scene_) return;
    const auto size = canvas_size();
    if (!force && rendered_ && size == last_canvas_size_) return;
    last_canvas_size_ = size;
    const auto [cw, ch] = size;
    // The smaller ratio makes the whole picture fit. A 2000 by 800 picture on a 1000 by 500 canvas
    // has ratios 0.5 and 0.625, so it shows at 1000 by 400 with offsets 0 and 50.
    const double scale = std::min(static_cast<double>(cw) / source_picture_.width(),
                                  static_cast<double>(ch) / source_picture_.height());
    shown_w_ = static_cast<int>(source_picture_.width() * scale);
    shown_h_ = static_cast<int>(source_picture_.height() * scale);
    off_x_ = (cw - shown_w_) / 2;
    off_y_ = (ch - shown_h_) / 2;
    const QImage& shown = scaled_pictures_.get(source_picture_, shown_w_, shown_h_);

    forget_items();
    scene_->clear();
    scene_->setSceneRect(0, 0, cw, ch);
    auto* picture = scene_->addPixmap(QPixmap::fromImage(shown));
    picture->setPos(off_x_, off_y_);
    picture->setTransformationMode(Qt::SmoothTransformation);

    if (layout_data_) {
        const auto& labels = LABEL_MAP();
        for (auto it = layout_data_->begin(); it != layout_data_->end(); ++it) {
            if (!it->is_object()) continue;
            const std::string& id = it.key();
            const json& entry = *it;
            // Positions are fractions of the shown picture: at 1000 by 400 with offsets 0 and 50,
            // rel_x and rel_y of 0.5 give 500, 250. The radius is a fraction of the width alone,
            // so 0.03 gives 30.
            const double x = number_or_zero(entry, "rel_x") * shown_w_ + off_x_;
            const double y = number_or_zero(entry, "rel_y") * shown_h_ + off_y_;
            const double r = number_or_zero(entry, "rel_r") * shown_w_;
            std::string label_type = "BELOW";
            if (const auto t = entry.find("label_type"); t != entry.end() && t->is_string())
                label_type = t->get<std::string>();
            // These endings override the label type the layout gives.
            if (ends_with(id, "_X") || ends_with(id, "_Y") || ends_with(id, "_Z")) label_type = "ABOVE";
            std::string caption;
            // The layout's own label wins if not empty, then the default for the id, then the id
            // itself.
            if (const auto l = entry.find("label"); l != entry.end() && l->is_string() && !l->get<std::string>().empty())
                caption = l->get<std::string>();
            else if (const auto m = labels.find(id); m != labels.end())
                caption = m->second;
            else
                caption = id;
            leds_.emplace_back(id, std::make_unique<VirtualLED>(scene_, x, y, r, caption, label_type, catchlight_));
        }
    }
    // Must be set before the status update below, which draws no badge on an unrendered scene.
    rendered_ = true;
    if (!layout_data_) add_notice("LAYOUT MISSING", cw, ch);
    _update_connection_status();
}

QString DeckScene::notice_text() const { return notice_ ? notice_->text() : QString(); }

QRectF DeckScene::badge_rect() const {
    return badge_box_ ? QRectF(badge_box_->pos(), badge_box_->rect().size()) : QRectF();
}

// The badge search uses these rectangles, so they include the caption where there is one.
std::vector<QRectF> DeckScene::button_rects() const {
    std::vector<QRectF> rects;
    for (const auto& [id, led] : leds_) {
        QRectF r = led->glow()->sceneBoundingRect();
        if (led->caption()) r |= led->caption()->sceneBoundingRect();
        rects.push_back(r);
    }
    return rects;
}

QString DeckScene::badge_text() const { return badge_text_ ? badge_text_->text() : QString(); }

VirtualLED* DeckScene::led(const std::string& id) const {
    for (const auto& [led_id, led] : leds_)
        if (led_id == id) return led.get();
    return nullptr;
}

// Changes the LEDs in place, without a render.
void DeckScene::toggle_catchlight() {
    for (auto& [id, led] : leds_) led->set_catchlight_mode(catchlight_);
}

void DeckScene::_update_connection_status() {
    // Started before the early return, so the check repeats every second even while nothing is
    // rendered.
    badge_timer_.start(1000);
    const bool connected = mirror_.hw_is_connected();
    if (!rendered_ || !scene_) return;
    int sw = shown_w_, sh = shown_h_;
    // A picture scaled down to nothing falls back to the last canvas size, then to the current
    // one.
    if (sw <= 0 || sh <= 0) std::tie(sw, sh) = last_canvas_size_;
    if (sw <= 0 || sh <= 0) std::tie(sw, sh) = canvas_size();
    // The place is searched once per render, after the LEDs exist; later updates reuse badge_at_
    // and change only the text and its colour.
    if (!badge_box_) {
        // Near the picture's top left corner, clear of every button: on a
        // small deck that corner reaches the top row.
        const QPoint wanted(off_x_ + static_cast<int>(sw * 0.03), off_y_ + static_cast<int>(sh * 0.05));
        const auto [cw, ch] = last_canvas_size_;
        badge_at_ = clear_badge_place(wanted, QSize(cw, ch), button_rects());
        badge_box_ = scene_->addRect(QRectF(0, 0, BADGE_W, BADGE_H), QPen(QColor("#1C1C1C")), QBrush(QColor("#0B1116")));
        badge_text_ = scene_->addSimpleText({}, segoe(9, true));
    }
    const int left = badge_at_.x(), top = badge_at_.y();
    badge_box_->setPos(left, top);
    badge_text_->setText(connected ? "CONSOLE CONNECTED" : "CONSOLE DISCONNECTED");
    badge_text_->setBrush(QColor(connected ? "#39FF14" : "#FF5555"));
    badge_text_->setPos(left + 8, top + BADGE_H / 2 - badge_text_->boundingRect().height() / 2.0);
    badge_box_->setZValue(BADGE_Z);
    badge_text_->setZValue(BADGE_Z + 1);
}

// Tests circles, not captions, and the first match in layout order wins where buttons overlap. The
// rim counts: with centre 500, 250 and radius 30, a click at 518, 274 is exactly 30 away and hits.
std::optional<std::string> DeckScene::_hit_test(double x, double y) const {
    if (!layout_data_ || !rendered_) return std::nullopt;
    for (auto it = layout_data_->begin(); it != layout_data_->end(); ++it) {
        if (!it->is_object()) continue;
        const double cx = number_or_zero(*it, "rel_x") * shown_w_ + off_x_;
        const double cy = number_or_zero(*it, "rel_y") * shown_h_ + off_y_;
        const double r = number_or_zero(*it, "rel_r") * shown_w_;
        if (std::hypot(x - cx, y - cy) <= r) return it.key();
    }
    return std::nullopt;
}

}  // namespace vx::app
