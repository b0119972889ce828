#include "EmulatorApp.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <system_error>
#include <tuple>

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "deckview/lanczos.hpp"
#include "game_library.hpp"
#include "game_list_model.hpp"
#include "runtime_error_log.hpp"
#include "vx/app_paths.hpp"

namespace vx::deckview {}

namespace vx::app {

namespace {

namespace fs = std::filesystem;

// The deck viewer's resampler, wherever its namespace ends up.
using namespace vx::deckview;

constexpr double BADGE_Z = 1000.0;
constexpr double NOTICE_Z = 900.0;

std::string utf8_text(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

QFont segoe(int points, bool bold) {
    QFont f("Segoe UI");
    f.setPointSize(points);
    f.setBold(bold);
    return f;
}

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
    const auto clear = [&](QPoint at) {
        const QRectF box(at, QSizeF(BADGE_W, BADGE_H));
        return std::none_of(taken.begin(), taken.end(), [&](const QRectF& t) { return box.intersects(t); });
    };
    if (clear(wanted)) return wanted;
    std::optional<QPoint> best;
    long best_distance = 0;
    constexpr int STEP = 4;
    for (int y = 0; y + BADGE_H <= canvas.height(); y += STEP)
        for (int x = 0; x + BADGE_W <= canvas.width(); x += STEP) {
            const long dx = x - wanted.x(), dy = y - wanted.y();
            const long distance = dx * dx + dy * dy;
            if (best && distance >= best_distance) continue;
            if (!clear(QPoint(x, y))) continue;
            best = QPoint(x, y);
            best_distance = distance;
        }
    return best.value_or(wanted);
}

bool ends_with(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

QString css_button(const char* bg, const char* fg, int points, bool bold) {
    return QString("QPushButton { background: %1; color: %2; border: none; padding: 6px; font-family: 'Segoe UI';"
                   " font-size: %3pt; font-weight: %4; }")
        .arg(bg, fg)
        .arg(points)
        .arg(bold ? "bold" : "normal");
}

}  // namespace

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

// A stand-alone window's own catalogue and events, when it is not given the
// application's: its list is still the one game-list model, read from the
// catalogue as the main window reads it.
struct EmulatorApp::OwnGames {
    AppState state;
    AppEvents events;
    OwnGames() { announce_model_changes(state, events); }
};

EmulatorApp::EmulatorApp(QWidget* parent, std::optional<fs::path> db_path, const fs::path& assets_dir, int target_w,
                         bool show_sidebar, HwSet hw_set, HwSetAll hw_set_all, HwShow hw_show,
                         HwConnected hw_connected, HwSnapshot hw_snapshot, bool sync_hw, DeckFailureSink on_failure,
                         DeckGames games)
    : store_(assets_dir),
      target_w_(target_w),
      show_sidebar_(show_sidebar),
      hw_set_(std::move(hw_set)),
      hw_set_all_(std::move(hw_set_all)),
      hw_show_(std::move(hw_show)),
      hw_connected_(std::move(hw_connected)),
      hw_snapshot_(std::move(hw_snapshot)),
      on_failure_(std::move(on_failure)),
      games_(games.state && games.events ? games : DeckGames{}) {
    install_qt_colour_names();
    guarded("migrate_legacy_runtime_files", [] { migrate_legacy_runtime_files(); });
    guarded("game database path", [&] { db_path_ = db_path ? *db_path : game_db_file(); });
    if (AppState* shared = games_.state)
        record_source_ = [shared](const std::string& rom) { return shared->games.db().value(rom, json()); };

    parent_ = parent;
    is_root_ = parent->isWindow();
    root_ = is_root_ ? parent : parent->window();
    container_ = new QFrame(parent);
    container_->setObjectName("vx_virtual_deck");
    container_->setStyleSheet(QString("QFrame#vx_virtual_deck { background: %1; }").arg(DECK_COLORS.BG));
    QLayout* host_layout = parent->layout();
    if (!host_layout) {
        host_layout = new QVBoxLayout(parent);
        host_layout->setContentsMargins(0, 0, 0, 0);
    }
    host_layout->addWidget(container_);
    if (is_root_) {
        parent->setWindowTitle("VX V2.0 - CONSOLE VISUALIZER");
        parent->resize(1100, 750);
        parent->setStyleSheet(QString("background: %1;").arg(DECK_COLORS.BG));
    }

    for (QTimer* t : {&badge_timer_, &layout_timer_, &hw_sync_timer_, &anim_timer_, &pulse_timer_})
        t->setSingleShot(true);
    connect(&badge_timer_, &QTimer::timeout, this,
            [this] { guarded("connection badge", [this] { _update_connection_status(); }); });
    connect(&layout_timer_, &QTimer::timeout, this, [this] { _check_layout_update(); });
    connect(&hw_sync_timer_, &QTimer::timeout, this, [this] { _sync_from_hw_state(); });
    connect(&anim_timer_, &QTimer::timeout, this, [this] { run_pending_step(); });

    setup_ui();
    load_environment();
    if (sync_hw) _schedule_hw_sync();
    if (show_sidebar_) guarded("game list", [this] { load_db_list(); });
}

EmulatorApp::~EmulatorApp() {
    for (QTimer* t : {&badge_timer_, &layout_timer_, &hw_sync_timer_, &anim_timer_, &pulse_timer_}) t->stop();
    leds_.clear();
    if (quit_button_) delete quit_button_.data();
    if (container_) delete container_.data();
}

void EmulatorApp::note_failure(const std::string& context, const std::string& what) {
    try {
        if (on_failure_) {
            on_failure_(context, what);
            return;
        }
        // A failing callback repeats every frame; the log keeps its first word.
        if (!reported_contexts_.insert(context).second) return;
        append_runtime_error(runtime_error_log_file(), "Virtual deck: " + context, what);
    } catch (const std::exception& e) {
        std::cerr << "Virtual deck: " << context << ": " << what << " (not recorded: " << e.what() << ")\n";
    } catch (...) {
        std::cerr << "Virtual deck: " << context << ": " << what << " (not recorded)\n";
    }
}

// --- widgets ---

void EmulatorApp::setup_ui() {
    if (is_root_) {
        quit_button_ = new QPushButton("QUIT", root_);
        quit_button_->setFlat(true);
        quit_button_->setCursor(Qt::PointingHandCursor);
        quit_button_->setStyleSheet(css_button("#D50000", "white", 8, true));
        quit_button_->adjustSize();
        connect(quit_button_, &QPushButton::clicked, this, [this] {
            if (root_) root_->close();
        });
        root_->installEventFilter(this);
    }
    auto* row = new QHBoxLayout(container_);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    if (show_sidebar_) {
        auto* sidebar = new QFrame(container_);
        sidebar->setFixedWidth(240);
        build_sidebar(sidebar);
        row->addWidget(sidebar);
    }
    canvas_ = new QGraphicsView(container_);
    scene_ = new QGraphicsScene(canvas_);
    canvas_->setScene(scene_);
    canvas_->setFrameShape(QFrame::NoFrame);
    canvas_->setBackgroundBrush(Qt::black);
    canvas_->setStyleSheet("background: black;");
    canvas_->setFocusPolicy(Qt::NoFocus);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas_->setRenderHint(QPainter::Antialiasing);
    canvas_->setTransformationAnchor(QGraphicsView::NoAnchor);
    canvas_->setResizeAnchor(QGraphicsView::NoAnchor);
    canvas_viewport_ = canvas_->viewport();
    canvas_viewport_->installEventFilter(this);
    connect(canvas_viewport_, &QObject::destroyed, this, [this] { canvas_viewport_ = nullptr; });
    row->addWidget(canvas_, 1);
}

void EmulatorApp::build_sidebar(QWidget* host) {
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    host->setStyleSheet(QString("background: %1;").arg(DECK_COLORS.BG));

    auto* options = new QGroupBox(" VISUAL OPTIONS ", host);
    options->setStyleSheet("QGroupBox { color: white; font-family: 'Segoe UI'; font-size: 8pt; font-weight: bold; }");
    auto* options_col = new QVBoxLayout(options);
    catchlight_check_ = new QCheckBox("Show Catchlight", options);
    catchlight_check_->setChecked(catchlight_var_);
    catchlight_check_->setStyleSheet(
        "QCheckBox { color: #CCC; } QCheckBox::indicator { background: #222; border: 1px solid #555; }"
        " QCheckBox::indicator:checked { background: #CCC; }");
    connect(catchlight_check_, &QCheckBox::toggled, this, [this](bool on) {
        guarded("Show Catchlight", [&] {
            catchlight_var_ = on;
            toggle_catchlight();
        });
    });
    options_col->addWidget(catchlight_check_);
    col->addWidget(options);

    auto* caption = new QLabel("SELECT CONTEXT (GAME)", host);
    caption->setFont(segoe(9, true));
    caption->setStyleSheet(QString("color: %1;").arg(DECK_COLORS.P1));
    col->addWidget(caption);
    auto* list = new GameListView(GameListModel::of(games_state(), games_events()), GameListFilter::Shows::labels, host);
    game_list_ = list;
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QString("QListView { background: %1; color: #EEE; }"
                                " QListView::item:selected { background: %2; color: black; }")
                            .arg(DECK_COLORS.SURFACE, DECK_COLORS.ACCENT));
    list->setMinimumHeight(12 * list->fontMetrics().height());
    connect(list, &GameListView::picked, this, [this] { guarded("game list", [this] { _on_list_pick(); }); });
    col->addWidget(list);

    auto* sim = new QGroupBox(" EVENT SIMULATION ", host);
    sim->setStyleSheet(QString("QGroupBox { color: %1; font-family: 'Segoe UI'; font-size: 9pt; font-weight: bold; }")
                           .arg(DECK_COLORS.SYS));
    auto* sim_col = new QVBoxLayout(sim);
    const auto add_button = [&](const char* text, const char* bg, const char* fg, auto action) {
        auto* b = new QPushButton(QString::fromUtf8(text), sim);
        b->setFlat(true);
        b->setStyleSheet(css_button(bg, fg, 9, false));
        connect(b, &QPushButton::clicked, this, [this, action, text] { guarded(text, [&] { action(); }); });
        sim_col->addWidget(b);
        return b;
    };
    add_button("\u25B6  LAUNCH EVENT", DECK_COLORS.HILITE, "white", [this] { trigger_event("launch"); });
    add_button("\u23F8  PAUSE MENU", DECK_COLORS.HILITE, "white", [this] { trigger_event("pause"); });
    add_button("\u23F9  STOP / GAME OVER", DECK_COLORS.HILITE, "white", [this] { trigger_event("stop"); });
    sim_col->addSpacing(10);
    add_button("\u27F3  IDLE / ATTRACT", DECK_COLORS.SURFACE, DECK_COLORS.P2, [this] { trigger_event("idle"); });
    sim_col->addSpacing(10);
    add_button("\u2716  RESET TO STATIC", "#D50000", "white", [this] { reset_to_static(); });
    col->addWidget(sim);
    col->addStretch(1);
}

bool EmulatorApp::eventFilter(QObject* watched, QEvent* event) {
    try {
        // The viewport, not the view: the view hears of its new size before
        // it has resized its viewport. The watched object is compared by
        // address only, and the view touched only for the two events that
        // matter, since the viewport still hears events while the view is
        // being destroyed.
        const QEvent::Type type = event->type();
        const bool on_canvas = watched == canvas_viewport_ && canvas_viewport_ != nullptr;
        if (on_canvas && type == QEvent::Resize && canvas_) {
            _on_canvas_resize();
        } else if (on_canvas && type == QEvent::MouseButtonPress && canvas_) {
            const auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                const QPointF p = canvas_->mapToScene(me->position().toPoint());
                _on_canvas_click(p.x(), p.y());
            }
        } else if (type == QEvent::Resize && quit_button_ && watched == root_.data()) {
            quit_button_->move(root_->width() - quit_button_->width() - 10, 10);
            quit_button_->raise();
        }
    } catch (const std::exception& e) {
        note_failure("canvas event", e.what());
    } catch (...) {
        note_failure("canvas event", "unknown failure");
    }
    return QObject::eventFilter(watched, event);
}

// --- deck choice and scene ---

void EmulatorApp::read_layout_file() {
    layout_mtime_.reset();
    layout_data_.reset();
    if (!file_exists(layout_path_)) return;
    std::error_code ec;
    const auto mtime = fs::last_write_time(layout_path_, ec);
    if (!ec) layout_mtime_ = mtime;
    JsonLoad loaded = _safe_load_json(layout_path_);
    if (loaded.ok && loaded.value.is_object()) layout_data_ = std::move(loaded.value);
}

void EmulatorApp::load_environment() {
    guarded("load_environment", [this] {
        const VirtualDeckChoice choice = store_.virtual_deck_choice();
        deck_name_ = choice.deck_name;
        layout_path_ = choice.layout_path;
        read_layout_file();
        QImage picture = open_picture(choice.picture);
        if (!picture.isNull()) {
            source_picture_ = std::move(picture);
            _render_scene(true);
        } else {
            if (file_exists(choice.picture))
                note_failure("background picture", "cannot decode " + utf8_text(choice.picture));
            source_picture_ = QImage();
            _show_notice("BACKGROUND MISSING");
        }
    });
    _schedule_layout_watch();
}

std::pair<int, int> EmulatorApp::canvas_size() const {
    // A canvas that has not been shown yet has no size of its own.
    const bool shown = canvas_ && canvas_->isVisible();
    const int w = shown ? canvas_->viewport()->width() : 0;
    const int h = shown ? canvas_->viewport()->height() : 0;
    return {w > 1 ? w : target_w_, h > 1 ? h : target_w_ / 2};
}

void EmulatorApp::_on_canvas_resize() { _render_scene(false); }

void EmulatorApp::_show_notice(const QString& text) {
    leds_.clear();
    notice_ = nullptr;
    badge_box_ = nullptr;
    badge_text_ = nullptr;
    rendered_ = false;
    if (!scene_) return;
    scene_->clear();
    const auto [cw, ch] = canvas_size();
    scene_->setSceneRect(0, 0, cw, ch);
    notice_ = scene_->addSimpleText(text, segoe(16, true));
    notice_->setBrush(Qt::red);
    const QRectF b = notice_->boundingRect();
    notice_->setPos(cw / 2.0 - b.width() / 2.0, ch / 2.0 - b.height() / 2.0);
    notice_->setZValue(NOTICE_Z);
}

const QImage& ScaledPictures::get(const QImage& source, int w, int h) {
    const qint64 key = source.cacheKey();
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.source == key && e.w == w && e.h == h; });
    if (found != entries_.end()) {
        std::rotate(found, found + 1, entries_.end());
        return entries_.back().picture;
    }
    if (entries_.size() >= KEEP) entries_.erase(entries_.begin());
    entries_.push_back(Entry{key, w, h, resize_lanczos(source, w, h)});
    return entries_.back().picture;
}

void EmulatorApp::_render_scene(bool force) {
    if (source_picture_.isNull() || !scene_) return;
    const auto size = canvas_size();
    if (!force && rendered_ && size == last_canvas_size_) return;
    last_canvas_size_ = size;
    const auto [cw, ch] = size;
    const double scale = std::min(static_cast<double>(cw) / source_picture_.width(),
                                  static_cast<double>(ch) / source_picture_.height());
    shown_w_ = static_cast<int>(source_picture_.width() * scale);
    shown_h_ = static_cast<int>(source_picture_.height() * scale);
    off_x_ = (cw - shown_w_) / 2;
    off_y_ = (ch - shown_h_) / 2;
    const QImage& shown = scaled_pictures_.get(source_picture_, shown_w_, shown_h_);

    leds_.clear();
    notice_ = nullptr;
    badge_box_ = nullptr;
    badge_text_ = nullptr;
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
            const double x = number_or_zero(entry, "rel_x") * shown_w_ + off_x_;
            const double y = number_or_zero(entry, "rel_y") * shown_h_ + off_y_;
            const double r = number_or_zero(entry, "rel_r") * shown_w_;
            std::string label_type = "BELOW";
            if (const auto t = entry.find("label_type"); t != entry.end() && t->is_string())
                label_type = t->get<std::string>();
            if (ends_with(id, "_X") || ends_with(id, "_Y") || ends_with(id, "_Z")) label_type = "ABOVE";
            std::string caption;
            if (const auto l = entry.find("label"); l != entry.end() && l->is_string() && !l->get<std::string>().empty())
                caption = l->get<std::string>();
            else if (const auto m = labels.find(id); m != labels.end())
                caption = m->second;
            else
                caption = id;
            leds_.emplace_back(id, std::make_unique<VirtualLED>(scene_, x, y, r, caption, label_type, catchlight_var_));
        }
    }
    rendered_ = true;
    if (!layout_data_) {
        notice_ = scene_->addSimpleText("LAYOUT MISSING", segoe(16, true));
        notice_->setBrush(Qt::red);
        const QRectF b = notice_->boundingRect();
        notice_->setPos(cw / 2.0 - b.width() / 2.0, ch / 2.0 - b.height() / 2.0);
        notice_->setZValue(NOTICE_Z);
    }
    _update_connection_status();
}

QString EmulatorApp::notice_text() const { return notice_ ? notice_->text() : QString(); }

QRectF EmulatorApp::badge_rect() const {
    return badge_box_ ? QRectF(badge_box_->pos(), badge_box_->rect().size()) : QRectF();
}

std::vector<QRectF> EmulatorApp::button_rects() const {
    std::vector<QRectF> rects;
    for (const auto& [id, led] : leds_) {
        QRectF r = led->glow()->sceneBoundingRect();
        if (led->caption()) r |= led->caption()->sceneBoundingRect();
        rects.push_back(r);
    }
    return rects;
}

QString EmulatorApp::badge_text() const { return badge_text_ ? badge_text_->text() : QString(); }

VirtualLED* EmulatorApp::led(const std::string& id) const {
    for (const auto& [led_id, led] : leds_)
        if (led_id == id) return led.get();
    return nullptr;
}

void EmulatorApp::toggle_catchlight() {
    for (auto& [id, led] : leds_) led->set_catchlight_mode(catchlight_var_);
}

// --- connection badge and layout watch ---

bool EmulatorApp::hw_is_connected() {
    if (!hw_connected_) return false;
    try {
        return hw_connected_();
    } catch (const std::exception& e) {
        note_failure("hw_connected", e.what());
    } catch (...) {
        note_failure("hw_connected", "unknown failure");
    }
    return false;
}

void EmulatorApp::_update_connection_status() {
    badge_timer_.start(1000);
    const bool connected = hw_is_connected();
    if (!rendered_ || !scene_) return;
    int sw = shown_w_, sh = shown_h_;
    if (sw <= 0 || sh <= 0) std::tie(sw, sh) = last_canvas_size_;
    if (sw <= 0 || sh <= 0) std::tie(sw, sh) = canvas_size();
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

void EmulatorApp::_schedule_layout_watch() { layout_timer_.start(500); }

void EmulatorApp::_check_layout_update() {
    guarded("layout watch", [this] {
        if (!file_exists(layout_path_)) return;
        std::error_code ec;
        const auto mtime = fs::last_write_time(layout_path_, ec);
        if (ec) return;
        if (layout_mtime_ && !(mtime > *layout_mtime_)) return;
        layout_mtime_ = mtime;
        layout_data_.reset();
        JsonLoad loaded = _safe_load_json(layout_path_);
        if (loaded.ok && loaded.value.is_object()) layout_data_ = std::move(loaded.value);
        _render_scene(true);
    });
    _schedule_layout_watch();
}

// --- clicks and mirroring ---

std::optional<std::string> EmulatorApp::_hit_test(double x, double y) const {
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

void EmulatorApp::_on_canvas_click(double x, double y) {
    const auto id = _hit_test(x, y);
    if (!id) return;
    VirtualLED* l = led(*id);
    if (!l) return;
    if (l->is_lit) {
        l->set_color(std::nullopt);
        _send_hw_color(*id, std::nullopt);
    } else {
        std::optional<std::string> colour;
        if (const auto it = profile_colors_.find(*id); it != profile_colors_.end()) colour = it->second;
        if (!colour) colour = "#00E5FF";
        l->set_color(colour);
        _send_hw_color(*id, colour);
    }
    _send_hw_show();
}

bool EmulatorApp::may_mirror() {
    // Mirroring needs a positive answer: a deck that cannot tell whether the
    // hardware path is usable keeps its paints to itself.
    return hw_is_connected();
}

void EmulatorApp::_send_hw_color(const std::string& id, const std::optional<std::string>& colour) {
    if (!hw_set_ || !may_mirror()) return;
    const std::optional<Rgb> rgb = colour ? _hex_to_rgb(colour) : Rgb{0, 0, 0};
    if (!rgb) return;
    guarded("hw_set", [&] { hw_set_(id, *rgb); });
}

void EmulatorApp::_send_hw_all(const std::optional<std::string>& colour) {
    if (!hw_set_all_ || !may_mirror()) return;
    const std::optional<Rgb> rgb = colour ? _hex_to_rgb(colour) : Rgb{0, 0, 0};
    if (!rgb) return;
    guarded("hw_set_all", [&] { hw_set_all_(*rgb); });
}

void EmulatorApp::_send_hw_show() {
    if (!hw_show_ || !may_mirror()) return;
    guarded("hw_show", [&] { hw_show_(); });
}

// --- stored colours of a game ---

void EmulatorApp::paint_all(const std::optional<std::string>& colour, bool mirror) {
    for (auto& [id, led] : leds_) {
        led->set_color(colour);
        if (mirror) _send_hw_color(id, colour);
    }
    if (mirror) _send_hw_show();
}

void EmulatorApp::clear_leds() {
    for (auto& [id, led] : leds_) led->set_color(std::nullopt);
    _send_hw_all(std::nullopt);
    _send_hw_show();
}

json EmulatorApp::game_record(const std::string& rom) const {
    if (record_source_) return record_source_(rom);
    const JsonLoad db = _safe_load_json(db_path_);
    return db.ok && db.value.is_object() ? db.value.value(rom, json()) : json();
}

void EmulatorApp::reset_to_static() { reset_to_static_impl(true); }

void EmulatorApp::reset_to_static_impl(bool mirror) {
    animation_running_ = false;
    for (auto& [id, led] : leds_) led->set_color(std::nullopt);
    if (mirror) {
        _send_hw_all(std::nullopt);
        _send_hw_show();
    }
    profile_colors_.clear();
    if (!current_rom_) return;
    json controls;
    if (const json record = game_record(*current_rom_); record.is_object()) {
        const auto found = record.find("controls");
        if (found != record.end() && found->is_object()) controls = *found;
    }
    if (!controls.is_object()) return;
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        VirtualLED* l = led(it.key());
        if (!l) continue;
        const auto colour = _parse_hw_color(*it);
        l->set_color(colour);
        profile_colors_[it.key()] = colour;
        if (mirror) _send_hw_color(it.key(), colour);
    }
    if (mirror) _send_hw_show();
}

void EmulatorApp::load_profile_by_rom(const std::string& rom_key) {
    current_rom_ = rom_key;
    reset_to_static();
}

void EmulatorApp::show_still_preview(const std::string& rom_key, const json& snapshot) {
    current_rom_ = rom_key;
    // The stored colours alone are not the picture: the snapshot carries the
    // external files' colours and the admin buttons, so it alone is mirrored.
    reset_to_static_impl(false);
    apply_snapshot(snapshot);
    if (!may_mirror()) return;
    _send_hw_all(std::nullopt);
    for (const auto& [id, led] : leds_)
        if (const auto colour = led->colour()) _send_hw_color(id, colour);
    _send_hw_show();
}

void EmulatorApp::on_game_selected(const std::string& rom_key) {
    current_rom_ = rom_key;
    reset_to_static();
}

GameListView* EmulatorApp::game_list() const { return game_list_.data(); }

AppState& EmulatorApp::games_state() {
    if (games_.state) return *games_.state;
    if (!own_games_) own_games_ = std::make_unique<OwnGames>();
    return own_games_->state;
}

AppEvents& EmulatorApp::games_events() {
    if (games_.events) return *games_.events;
    if (!own_games_) own_games_ = std::make_unique<OwnGames>();
    return own_games_->events;
}

void EmulatorApp::load_db_list() {
    // The application's catalogue is loaded and followed by its owner.
    if (!own_games_) return;
    own_games_->state.games.load(db_path_);
}

void EmulatorApp::_on_list_pick() {
    const int row = game_list_ ? game_list_->selected_row() : -1;
    if (row < 0) return;
    // The list carries the catalogue's lower-cased key; the colours are
    // stored under the database's own spelling of it.
    const std::string& rom = game_list_->filter().entry(row).rom;
    const std::string key = _resolve_db_key(games_state().games.db(), rom);
    on_game_selected(key.empty() ? rom : key);
}

}  // namespace vx::app
