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
//
// Its parts: the canvas (DeckScene), the simulated events (DeckSimulation),
// the way to the hardware (DeckMirror) and the stand-alone sidebar
// (DeckSidebar); the deck itself keeps the deck choice, the layout watch and
// the game's stored colours.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QFrame>
#include <QGraphicsView>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "DeckStore.hpp"
#include "VirtualLED.hpp"
#include "deck_colour.hpp"
#include "deck_failures.hpp"
#include "deck_mirror.hpp"
#include "deck_scene.hpp"
#include "deck_sidebar.hpp"
#include "deck_simulation.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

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

// The style of the deck window's flat buttons.
QString deck_button_css(const char* bg, const char* fg, int points, bool bold);

using HwSnapshot = std::function<json()>;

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
    void toggle_catchlight() { scene_->toggle_catchlight(); }

    // Paints every LED from a snapshot (deck only, nothing mirrored).
    void apply_snapshot(const json& snapshot);
    // A game's still picture: `rom_key` becomes the deck's game, every LED is
    // painted from `snapshot`, and the hardware, where the deck mirrors to
    // it, gets that same picture in one go (unlit LEDs black).
    void show_still_preview(const std::string& rom_key, const json& snapshot);
    void _schedule_hw_sync();
    void _sync_from_hw_state();
    // "launch", "pause", "stop", "idle" or an alias; see DeckSimulation.
    void trigger_event(const std::string& event, bool deck_only = false) {
        simulation_.trigger_event(event, deck_only);
    }
    // The local animation tick is never started; this keeps its one caller
    // (the main window's ALL OFF) meaningful.
    void _stop_pulse_loop();
    void on_game_selected(const std::string& rom_key);
    void _on_canvas_click(double x, double y);

    // --- read from outside ---
    using LedList = DeckScene::LedList;
    const LedList& leds() const { return scene_->leds(); }
    VirtualLED* led(const std::string& id) const { return scene_->led(id); }
    bool catchlight_var() const { return scene_->catchlight(); }
    void set_catchlight_var(bool on) { scene_->set_catchlight(on); }
    QFrame* container() const { return container_; }
    QGraphicsView* canvas() const { return scene_->canvas(); }
    const std::string& deck_name() const { return deck_name_; }
    const std::optional<std::string>& current_rom() const { return current_rom_; }
    const std::map<std::string, std::optional<std::string>>& profile_colors() const { return profile_colors_; }
    const std::filesystem::path& assets_dir() const { return store_.assets_dir(); }

    // --- the parts ---
    DeckScene& deck_scene() const { return *scene_; }
    DeckSimulation& simulation() { return simulation_; }
    // The stand-alone window's sidebar (nullptr when embedded).
    DeckSidebar* sidebar() const { return sidebar_.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setup_ui(bool show_sidebar, int target_w, DeckGames games);
    void _schedule_layout_watch();
    void _check_layout_update();
    void read_layout_file();
    void paint_all(const std::optional<std::string>& colour, bool mirror);
    void reset_to_static_impl(bool mirror);
    // The record of `rom` in the catalogue, else in the file (null for none,
    // or when the file does not parse).
    json game_record(const std::string& rom) const;

    DeckStore store_;
    std::filesystem::path db_path_;
    GameRecordSource record_source_;
    HwSnapshot hw_snapshot_;
    DeckFailures failures_;
    DeckMirror mirror_;
    DeckSimulation simulation_;

    QPointer<QWidget> root_;
    QPointer<QFrame> container_;
    QPointer<QPushButton> quit_button_;
    std::unique_ptr<DeckScene> scene_;
    std::unique_ptr<DeckSidebar> sidebar_;

    std::filesystem::path layout_path_;
    std::optional<std::filesystem::file_time_type> layout_mtime_;
    std::string deck_name_ = std::string(VYRA_DECK);
    std::optional<std::string> current_rom_;
    std::map<std::string, std::optional<std::string>> profile_colors_;

    QTimer layout_timer_;
    QTimer hw_sync_timer_;
    QTimer pulse_timer_;
};

}  // namespace vx::app
