#pragma once
// The virtual deck (VXConsoleEmulator): the current deck's picture with one
// drawn LED per layout entry. It shows the snapshots the main window pushes,
// a game's stored colours and simulated front-end events; a click toggles a
// button. It never talks to the lighting service: what it paints on its own
// is mirrored through the hardware callbacks, and only while `hw_connected`
// answers true.
//
// Embedded (a frame parent, no sidebar) in the EMULATOR tab, or stand-alone
// on a top-level window with the visual options, a game list and the event
// simulation buttons. The stand-alone game list is a view of the one
// game-list model, as the EMULATOR tab's list is: on the application's
// catalogue when the window is given it, else on a catalogue of its own read
// from the database file.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsView>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "DeckStore.hpp"
#include "VirtualLED.hpp"
#include "deck_colour.hpp"
#include "vx/json_io.hpp"

#include <QPushButton>
#include <QWidget>

class QGraphicsRectItem;
class QGraphicsScene;
class QGraphicsSimpleTextItem;

namespace vx::app {

struct AppState;
class AppEvents;
class GameListView;

// The application's model for a stand-alone deck window opened in its
// process: the window's game list then views the catalogue every other list
// views, and the deck reads a game's colours from it. Both or neither.
struct DeckGames {
    AppState* state = nullptr;
    AppEvents* events = nullptr;
};

// The deck's own palette (the main window has another).
struct EmulatorColours {
    const char* BG = "#0A0A0A";
    const char* SURFACE = "#161616";
    const char* P1 = "#39FF14";
    const char* P2 = "#FF5F1F";
    const char* SYS = "#00E5FF";
    const char* ACCENT = "#00E5FF";
    const char* HILITE = "#333333";
};
inline constexpr EmulatorColours DECK_COLORS{};

// Default caption by LED id (26 ids).
const std::map<std::string, std::string>& LABEL_MAP();

using HwSet = std::function<void(const std::string& led_id, const Rgb& rgb)>;
using HwSetAll = std::function<void(const Rgb& rgb)>;
using HwShow = std::function<void()>;
using HwConnected = std::function<bool()>;
using HwSnapshot = std::function<json()>;
// Where the deck records a failure it survived (a callback that threw, an
// unreadable picture); by default the runtime error log, once per context.
using DeckFailureSink = std::function<void(const std::string& context, const std::string& what)>;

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

class EmulatorApp : public QObject {
public:
    EmulatorApp(QWidget* parent, std::optional<std::filesystem::path> db_path = std::nullopt,
                const std::filesystem::path& assets_dir = "assets", int target_w = 1320, bool show_sidebar = true,
                HwSet hw_set = {}, HwSetAll hw_set_all = {}, HwShow hw_show = {}, HwConnected hw_connected = {},
                HwSnapshot hw_snapshot = {}, bool sync_hw = true, DeckFailureSink on_failure = {},
                DeckGames games = {});
    ~EmulatorApp() override;
    EmulatorApp(const EmulatorApp&) = delete;
    EmulatorApp& operator=(const EmulatorApp&) = delete;

    // Takes the game records from the application's catalogue instead of
    // reading the database file (the file is large, and a preview is shown on
    // every selection and search key): the record of a ROM key, null for none.
    using GameRecordSource = std::function<json(const std::string& rom)>;
    void set_game_record_source(GameRecordSource source) { record_source_ = std::move(source); }

    // Chooses the deck and reloads picture and layout. Never throws.
    void load_environment();
    void load_profile_by_rom(const std::string& rom_key);
    void reset_to_static();
    void clear_leds();
    void toggle_catchlight();

    // Paints every LED from a snapshot (deck only, nothing mirrored).
    void apply_snapshot(const json& snapshot);
    // A game's still picture: `rom_key` becomes the deck's game, every LED is
    // painted from `snapshot`, and the hardware, where the deck mirrors to
    // it, gets that same picture in one go (unlit LEDs black).
    void show_still_preview(const std::string& rom_key, const json& snapshot);
    void _schedule_hw_sync();
    void _sync_from_hw_state();
    // "launch", "pause", "stop", "idle" or an alias. With deck_only the
    // animation plays on screen only and nothing is mirrored.
    void trigger_event(const std::string& event, bool deck_only = false);
    void start_rainbow();
    void start_strobe();
    void stop_animation();
    // The local animation tick is never started; this keeps its one caller
    // (the main window's ALL OFF) meaningful.
    void _stop_pulse_loop();

    // --- read from outside ---
    using LedList = std::vector<std::pair<std::string, std::unique_ptr<VirtualLED>>>;
    const LedList& leds() const { return leds_; }
    VirtualLED* led(const std::string& id) const;
    bool catchlight_var() const { return catchlight_var_; }
    void set_catchlight_var(bool on) { catchlight_var_ = on; }
    QFrame* container() const { return container_; }

    // --- state, for the tab and for tests ---
    const std::string& deck_name() const { return deck_name_; }
    const std::optional<std::string>& current_rom() const { return current_rom_; }
    const std::map<std::string, std::optional<std::string>>& profile_colors() const { return profile_colors_; }
    const std::optional<json>& layout_data() const { return layout_data_; }
    const std::filesystem::path& layout_path() const { return layout_path_; }
    const std::filesystem::path& assets_dir() const { return store_.assets_dir(); }
    const std::filesystem::path& db_path() const { return db_path_; }
    bool animation_running() const { return animation_running_; }
    QGraphicsScene* scene() const { return scene_; }
    QGraphicsView* canvas() const { return canvas_; }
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
    // The simulated animation's next step: its delay, or -1 when none is pending.
    int pending_step_interval() const;
    // Runs the pending simulated step now (tests step through an animation).
    void run_pending_step();

    // Canvas events (also reachable for tests without a real pointer).
    void _on_canvas_click(double x, double y);
    void _on_canvas_resize();

    // Stand-alone window parts (nullptr when embedded).
    GameListView* game_list() const;
    QCheckBox* catchlight_check() const { return catchlight_check_; }
    void on_game_selected(const std::string& rom_key);
    // Reads the database file into the window's own catalogue, which its
    // game list follows; nothing when the window views the application's.
    void load_db_list();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Step { none, rainbow, flash, breathe };

    void setup_ui();
    void build_sidebar(QWidget* host);
    // The catalogue and events the game list views (the application's, or
    // the window's own, made on first use).
    AppState& games_state();
    AppEvents& games_events();
    void _on_list_pick();
    void _render_scene(bool force);
    void _show_notice(const QString& text);
    std::pair<int, int> canvas_size() const;
    void _update_connection_status();
    void _schedule_layout_watch();
    void _check_layout_update();
    std::optional<std::string> _hit_test(double x, double y) const;
    bool hw_is_connected();
    void _send_hw_color(const std::string& id, const std::optional<std::string>& colour);
    void _send_hw_all(const std::optional<std::string>& colour);
    void _send_hw_show();
    bool may_mirror();
    void paint_all(const std::optional<std::string>& colour, bool mirror);
    void reset_to_static_impl(bool mirror);
    // The record of `rom` in the catalogue, else in the file (null for none,
    // or when the file does not parse).
    json game_record(const std::string& rom) const;
    void run_step(Step step);
    void arm_step(Step step, int interval_ms);
    void animate_rainbow();
    void animate_flash();
    void animate_breathe();
    void read_layout_file();
    // Runs `body`, recording anything it throws under `context`.
    template <class F>
    void guarded(const char* context, F&& body);
    void note_failure(const std::string& context, const std::string& what);

    DeckStore store_;
    std::filesystem::path db_path_;
    GameRecordSource record_source_;
    int target_w_;
    bool show_sidebar_;
    HwSet hw_set_;
    HwSetAll hw_set_all_;
    HwShow hw_show_;
    HwConnected hw_connected_;
    HwSnapshot hw_snapshot_;
    DeckFailureSink on_failure_;
    std::set<std::string> reported_contexts_;

    QPointer<QWidget> parent_;
    QPointer<QWidget> root_;
    bool is_root_ = false;
    QPointer<QFrame> container_;
    QPointer<QGraphicsView> canvas_;
    QObject* canvas_viewport_ = nullptr;  // the view's viewport, for the event filter's address test
    QGraphicsScene* scene_ = nullptr;  // owned by the canvas
    QPointer<QPushButton> quit_button_;
    DeckGames games_;
    struct OwnGames;
    std::unique_ptr<OwnGames> own_games_;
    QPointer<GameListView> game_list_;
    QPointer<QCheckBox> catchlight_check_;

    LedList leds_;
    std::optional<json> layout_data_;
    std::filesystem::path layout_path_;
    std::optional<std::filesystem::file_time_type> layout_mtime_;
    QImage source_picture_;
    ScaledPictures scaled_pictures_;
    std::pair<int, int> last_canvas_size_{0, 0};
    bool rendered_ = false;
    int shown_w_ = 0, shown_h_ = 0, off_x_ = 0, off_y_ = 0;
    std::string deck_name_ = std::string(VYRA_DECK);
    std::optional<std::string> current_rom_;
    std::map<std::string, std::optional<std::string>> profile_colors_;
    bool catchlight_var_ = true;
    QGraphicsSimpleTextItem* notice_ = nullptr;
    QGraphicsRectItem* badge_box_ = nullptr;
    QGraphicsSimpleTextItem* badge_text_ = nullptr;
    QPoint badge_at_;

    bool animation_running_ = false;
    bool event_deck_only_ = false;
    double anim_hue_ = 0.0;
    int anim_flash_count_ = 0;
    double anim_time_ = 0.0;
    Step pending_step_ = Step::none;

    QTimer badge_timer_;
    QTimer layout_timer_;
    QTimer hw_sync_timer_;
    QTimer anim_timer_;
    QTimer pulse_timer_;
};

template <class F>
void EmulatorApp::guarded(const char* context, F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        note_failure(context, e.what());
    } catch (...) {
        note_failure(context, "unknown failure");
    }
}

}  // namespace vx::app
