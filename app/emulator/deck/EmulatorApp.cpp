/*
 * Builds the virtual deck inside a parent widget and keeps it in step with the chosen deck, the
 * current game and the user's clicks. Construction sets up the widgets, then loads picture and
 * layout, then starts the hardware pull and fills the game list. A colour change goes to the drawn
 * LEDs and, where mirroring is asked for, through `mirror_` as single colours closed by one show
 * call. `current_rom_` and `profile_colors_` carry the selected game between resets, clicks and
 * hardware pulls. The layout watch is a single-shot timer that re-arms itself.
 */
#include "EmulatorApp.hpp"

#include <system_error>

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QPushButton>

#include "AppState.hpp"
#include "vx/app_paths.hpp"

namespace vx::app {

namespace {

namespace fs = std::filesystem;

// Copies the char8_t text of the path byte by byte into a plain string, which keeps it UTF-8
// whatever narrow encoding the platform uses for paths.
std::string utf8_text(const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

// The error_code overload makes an unreadable path answer false instead of throwing. Folders
// answer false too.
bool file_exists(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

// The colours fill %1 and %2 in one call, then each further arg() takes the lowest marker left. So
// points 8 with bold true ends in "font-size: 8pt; font-weight: bold".
QString deck_button_css(const char* bg, const char* fg, int points, bool bold) {
    return QString("QPushButton { background: %1; color: %2; border: none; padding: 6px; font-family: 'Segoe UI';"
                   " font-size: %3pt; font-weight: %4; }")
        .arg(bg, fg)
        .arg(points)
        .arg(bold ? "bold" : "normal");
}

// `failures_` is declared ahead of `mirror_` and `simulation_`, which receive it here, so that
// order must stay. The two paint callbacks use `scene_`, which is null until setup_ui() has run,
// so nothing may trigger the simulation before then.
EmulatorApp::EmulatorApp(QWidget* parent, std::optional<fs::path> db_path, const fs::path& assets_dir, int target_w,
                         bool show_sidebar, HwSet hw_set, HwSetAll hw_set_all, HwShow hw_show,
                         HwConnected hw_connected, HwSnapshot hw_snapshot, bool sync_hw, DeckFailureSink on_failure,
                         DeckGames games)
    : store_(assets_dir),
      hw_snapshot_(std::move(hw_snapshot)),
      failures_(std::move(on_failure)),
      mirror_(std::move(hw_set), std::move(hw_set_all), std::move(hw_show), std::move(hw_connected), failures_),
      simulation_(SimulationPaint{[this](const std::optional<std::string>& colour,
                                         bool mirror) { paint_all(colour, mirror); },
                                  [this](bool mirror) { reset_to_static_impl(mirror); }},
                  mirror_, failures_) {
    // The shared catalogue counts only when both its state and its events are given; with one
    // missing, both are dropped.
    if (!games.state || !games.events) games = DeckGames{};
    install_qt_colour_names();
    failures_.guarded("migrate_legacy_runtime_files", [] { migrate_legacy_runtime_files(); });
    failures_.guarded("game database path", [&] { db_path_ = db_path ? *db_path : game_db_file(); });
    // The lambda keeps a bare pointer, so the AppState has to outlive this deck or be replaced
    // through set_game_record_source().
    if (AppState* shared = games.state)
        record_source_ = [shared](const std::string& rom) { return shared->games.db().value(rom, json()); };

    const bool is_root = parent->isWindow();
    root_ = is_root ? parent : parent->window();
    container_ = new QFrame(parent);
    container_->setObjectName("vx_virtual_deck");
    container_->setStyleSheet(QString("QFrame#vx_virtual_deck { background: %1; }").arg(DECK_COLORS.BG));
    // A widget can hold one layout, so an existing one is reused and the deck is appended to it.
    QLayout* host_layout = parent->layout();
    if (!host_layout) {
        host_layout = new QVBoxLayout(parent);
        host_layout->setContentsMargins(0, 0, 0, 0);
    }
    host_layout->addWidget(container_);
    if (is_root) {
        parent->setWindowTitle("VX V2.0 - CONSOLE VISUALIZER");
        parent->resize(1100, 750);
        parent->setStyleSheet(QString("background: %1;").arg(DECK_COLORS.BG));
    }

    // Single-shot timers are re-armed at the end of their handler, so a slow pass delays the next
    // one instead of piling up timeouts.
    for (QTimer* t : {&layout_timer_, &hw_sync_timer_, &pulse_timer_}) t->setSingleShot(true);
    connect(&layout_timer_, &QTimer::timeout, this, [this] { _check_layout_update(); });
    connect(&hw_sync_timer_, &QTimer::timeout, this, [this] { _sync_from_hw_state(); });

    if (is_root) {
        quit_button_ = new QPushButton("QUIT", root_);
        quit_button_->setFlat(true);
        quit_button_->setCursor(Qt::PointingHandCursor);
        quit_button_->setStyleSheet(deck_button_css("#D50000", "white", 8, true));
        quit_button_->adjustSize();
        connect(quit_button_, &QPushButton::clicked, this, [this] {
            if (root_) root_->close();
        });
        root_->installEventFilter(this);
    }
    // setup_ui() creates `scene_`, which load_environment() and the hardware pull both paint on,
    // so it has to come first.
    setup_ui(show_sidebar, target_w, games);
    load_environment();
    if (sync_hw) _schedule_hw_sync();
    if (sidebar_) failures_.guarded("game list", [this] { sidebar_->load_db_list(); });
}

// Timers stop first so that no handler runs on a half-destroyed deck. The QPointers turn null when
// Qt has already deleted a widget with its parent, which prevents a second delete here.
EmulatorApp::~EmulatorApp() {
    for (QTimer* t : {&layout_timer_, &hw_sync_timer_, &pulse_timer_}) t->stop();
    scene_->clear_leds();
    if (quit_button_) delete quit_button_.data();
    if (container_) delete container_.data();
}

// --- widgets ---

void EmulatorApp::setup_ui(bool show_sidebar, int target_w, DeckGames games) {
    auto* row = new QHBoxLayout(container_);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    QFrame* sidebar = nullptr;
    if (show_sidebar) {
        sidebar = new QFrame(container_);
        sidebar->setFixedWidth(240);
        row->addWidget(sidebar);
    }
    // The scene is built before the sidebar because the sidebar reads the canvas's catchlight
    // setting. The frame was added to the row earlier, which puts it left of the canvas.
    scene_ = std::make_unique<DeckScene>(container_, target_w, mirror_, failures_,
                                         [this](double x, double y) { _on_canvas_click(x, y); });
    row->addWidget(scene_->canvas(), 1);
    // The sidebar's catchlight box starts from the canvas's setting.
    if (sidebar) sidebar_ = std::make_unique<DeckSidebar>(sidebar, *this, games, db_path_, failures_);
}

// Keeps the quit button 10 pixels from the top right corner: in a window 1100 wide, a button 60
// wide moves to x = 1030. It lies outside any layout, hence the raise() above the deck. The event
// is passed on, not consumed.
bool EmulatorApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && quit_button_ && watched == root_.data()) {
        quit_button_->move(root_->width() - quit_button_->width() - 10, 10);
        quit_button_->raise();
    }
    return QObject::eventFilter(watched, event);
}

// --- deck choice and layout watch ---

void EmulatorApp::read_layout_file() {
    // Time and layout are cleared first, so a missing or unparsable file leaves the deck without
    // the previous deck's layout.
    layout_mtime_.reset();
    scene_->set_layout(std::nullopt);
    if (!file_exists(layout_path_)) return;
    std::error_code ec;
    // The time is taken before the content is read, so a write that lands during the load looks
    // newer to the next check and is loaded again.
    const auto mtime = fs::last_write_time(layout_path_, ec);
    if (!ec) layout_mtime_ = mtime;
    JsonLoad loaded = _safe_load_json(layout_path_);
    if (loaded.ok && loaded.value.is_object()) scene_->set_layout(std::move(loaded.value));
}

void EmulatorApp::load_environment() {
    failures_.guarded("load_environment", [this] {
        const VirtualDeckChoice choice = store_.virtual_deck_choice();
        deck_name_ = choice.deck_name;
        layout_path_ = choice.layout_path;
        read_layout_file();
        QImage picture = open_picture(choice.picture);
        if (!picture.isNull()) {
            scene_->set_picture(std::move(picture));
            scene_->_render_scene(true);
        } else {
            // Only a picture that exists but does not decode is noted as a failure; an absent one
            // just shows the notice.
            if (file_exists(choice.picture))
                failures_.note_failure("background picture", "cannot decode " + utf8_text(choice.picture));
            scene_->set_picture(QImage());
            scene_->_show_notice("BACKGROUND MISSING");
        }
    });
    // Armed outside the guarded block, so the watch goes on even when loading failed.
    _schedule_layout_watch();
}

// Starting a running timer restarts its 500 ms, so repeated calls never lead to two watches.
void EmulatorApp::_schedule_layout_watch() { layout_timer_.start(500); }

void EmulatorApp::_check_layout_update() {
    failures_.guarded("layout watch", [this] {
        // A layout file that vanishes leaves the drawn deck as it is.
        if (!file_exists(layout_path_)) return;
        std::error_code ec;
        const auto mtime = fs::last_write_time(layout_path_, ec);
        if (ec) return;
        // Without a stored time, as when the file was absent at load, any file found is loaded.
        // Otherwise its time must be strictly later.
        if (layout_mtime_ && !(mtime > *layout_mtime_)) return;
        layout_mtime_ = mtime;
        scene_->set_layout(std::nullopt);
        JsonLoad loaded = _safe_load_json(layout_path_);
        if (loaded.ok && loaded.value.is_object()) scene_->set_layout(std::move(loaded.value));
        scene_->_render_scene(true);
    });
    _schedule_layout_watch();
}

// --- clicks ---

void EmulatorApp::_on_canvas_click(double x, double y) {
    const auto id = scene_->_hit_test(x, y);
    if (!id) return;
    VirtualLED* l = led(*id);
    if (!l) return;
    // A lit button goes dark; an unlit one gets its stored colour, or cyan when the game has none
    // for it. A stored entry may itself be empty, hence the second test on `colour`.
    if (l->is_lit) {
        l->set_color(std::nullopt);
        mirror_._send_hw_color(*id, std::nullopt);
    } else {
        std::optional<std::string> colour;
        if (const auto it = profile_colors_.find(*id); it != profile_colors_.end()) colour = it->second;
        if (!colour) colour = "#00E5FF";
        l->set_color(colour);
        mirror_._send_hw_color(*id, colour);
    }
    mirror_._send_hw_show();
}

// --- stored colours of a game ---

void EmulatorApp::paint_all(const std::optional<std::string>& colour, bool mirror) {
    // All colours are sent before the single show call, so the hardware changes in one step.
    for (auto& [id, led] : leds()) {
        led->set_color(colour);
        if (mirror) mirror_._send_hw_color(id, colour);
    }
    if (mirror) mirror_._send_hw_show();
}

// Keeps `current_rom_` and `profile_colors_`, unlike a reset, so a later click still relights a
// button in the game's colour.
void EmulatorApp::clear_leds() {
    for (auto& [id, led] : leds()) led->set_color(std::nullopt);
    mirror_._send_hw_all(std::nullopt);
    mirror_._send_hw_show();
}

// Without a record source the whole database file is parsed on every call. The is_object() test is
// needed because value() throws on other JSON types.
json EmulatorApp::game_record(const std::string& rom) const {
    if (record_source_) return record_source_(rom);
    const JsonLoad db = _safe_load_json(db_path_);
    return db.ok && db.value.is_object() ? db.value.value(rom, json()) : json();
}

void EmulatorApp::reset_to_static() { reset_to_static_impl(true); }

// Halts the simulation before painting, so a running effect cannot draw over the stored colours.
// The old profile is dropped before the early returns, so a deck without a game or a record ends
// up dark with no stored colours.
void EmulatorApp::reset_to_static_impl(bool mirror) {
    simulation_.halt();
    for (auto& [id, led] : leds()) led->set_color(std::nullopt);
    if (mirror) {
        mirror_._send_hw_all(std::nullopt);
        mirror_._send_hw_show();
    }
    profile_colors_.clear();
    if (!current_rom_) return;
    json controls;
    // The controls are copied out because `record` lives only as long as this if statement.
    if (const json record = game_record(*current_rom_); record.is_object()) {
        const auto found = record.find("controls");
        if (found != record.end() && found->is_object()) controls = *found;
    }
    if (!controls.is_object()) return;
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        // A control with no LED on this deck is neither stored nor mirrored.
        VirtualLED* l = led(it.key());
        if (!l) continue;
        const auto colour = _parse_hw_color(*it);
        l->set_color(colour);
        profile_colors_[it.key()] = colour;
        if (mirror) mirror_._send_hw_color(it.key(), colour);
    }
    if (mirror) mirror_._send_hw_show();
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
    // Repaints over the reset. A snapshot that is not an object changes nothing, and the stored
    // colours then stay and are what gets mirrored.
    apply_snapshot(snapshot);
    if (!mirror_.may_mirror()) return;
    // Everything is blanked first because the loop sends only LEDs that hold a colour.
    mirror_._send_hw_all(std::nullopt);
    for (const auto& [id, led] : leds())
        if (const auto colour = led->colour()) mirror_._send_hw_color(id, colour);
    mirror_._send_hw_show();
}

void EmulatorApp::on_game_selected(const std::string& rom_key) {
    current_rom_ = rom_key;
    reset_to_static();
}

}  // namespace vx::app
