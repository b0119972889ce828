#pragma once
// What happened in the application, announced once to whoever listens. Tabs
// connect to the signals they care about when they are built; a tab that is
// absent or failed to build simply does not listen. All signals are emitted
// and delivered on the GUI thread.

#include <string>
#include <vector>

#include <QObject>

#include "vx/json_io.hpp"

namespace vx::app {

class AppEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The game catalogue loaded the game database or wrote it; `keys` are
    // the records this process wrote, empty when the whole database may have
    // changed (a load, or another program's records merged in). The
    // catalogue rows and the game lists are rebuilt before this is heard.
    void game_db_changed(const std::vector<std::string>& keys);
    // The catalogue rows every game list shows were rebuilt (after a change
    // of the database or of the external game files): the one game-list
    // model reads them again, and each list keeps its own highlighted game.
    // `rows` given: only those rows (places in the catalogue) changed, in
    // place, and the model changes only them.
    void game_list_changed(const std::vector<std::size_t>& rows = {});
    // A game was picked in one list (its colours are in the LED state
    // already): `rom` is the key the database holds it under, `record` its
    // record (null for a game listed without one) and `controls` the colours
    // it shows. Every list, the one it was picked in (`source`: "main", "gm",
    // "vyra", ...) included, highlights it and shows it, and announces
    // nothing again. An empty `rom`: the selected game is gone from the
    // catalogue, and every view that showed it shows none.
    void game_selected(const std::string& rom, const std::string& source, const json& record, const json& controls);
    // The reference data changed or is to be read again (a save of a map, a
    // game or an animation, a tab change): each tab refills its button-map,
    // shared-effect, animation and event-assignment lists where it has them,
    // keeping a choice that is still offered; `kind` is the reason given
    // ("tab", "fx", "animation_save", "gm_save", "gm_reload_db",
    // "keymap_save", "dev_smoke") and changes nothing. The session hears it
    // before any tab (it reads the keymap library again), then the main
    // window (it refills the VEXILON tab's LOAD EFFECT row), so the tabs list
    // what is on disk.
    void libraries_changed(const std::string& kind);
    // The FX EDITOR tab's own lists (asset manager, composer cards, the
    // profile loader's map choices) are to be read again; announced after
    // the reference lists (announce_fx_data_changed). The session takes
    // it for its own delayed FX refresh, which then does not run again
    // within a second unless something marked the FX data dirty since.
    void fx_data_views_changed();
    // The deck's LED state changed (colours, modes, slots).
    void led_state_changed();
    // What the deck shows changed, and the virtual deck is to show it too:
    // `frame` holds LED name -> [r, g, b] sent on top of the LED state (one
    // slot's colour, a frame of an effect), null for the LED state alone.
    // The LED loop mirrors it on the EMULATOR tab's virtual deck, where there
    // is one.
    void deck_frame_changed(const vx::json& frame);
    // The service's connection or status changed.
    void service_status_changed();
    // Asks of whoever shows them (a tab that is not built does not hear):
    // the VEXILON tab's LED context menu for `name` at a screen position
    // (another tab's button grid offers the same menu);
    void led_menu_requested(int screen_x, int screen_y, const std::string& name);
    // the EMULATOR tab's still preview of `rom` on its virtual deck;
    void deck_preview_requested(const std::string& rom);
    // the GAME MANAGER's editor emptied for a new game.
    void new_game_requested();
    // The effects switch (effects_enabled) was turned in memory (ALL OFF):
    // the app-settings boxes show it; the file is written by their next save.
    void effects_switch_changed(bool on);
    // The session's sequence runner plays `steps` ([{"anim", "duration"},
    // ...]) for `event` through the animation previews, replacing a running
    // sequence; a cancel forgets its pending step (the running preview goes on).
    void animation_sequence_requested(const vx::json& steps, const std::string& event);
    void animation_sequence_cancelled();
    // The settings store took new values for `keys` (and wrote them to the
    // settings file where it could); views showing one of them follow.
    void settings_changed(const std::vector<std::string>& keys);
};

struct AppState;
// Makes the model's owners (the game catalogue, the settings store) announce
// their changes on `events`; the database's announcement rebuilds the
// catalogue rows first. Called once by whoever owns both.
void announce_model_changes(AppState& state, AppEvents& events);

// The external game files read again (their settings changed) and the
// catalogue rows every game list shows with them; the lists hear of the rows
// that went, came or changed (game_list_changed).
void follow_external_game_files(AppState& state, AppEvents& events);

// The FX library changed: the reference lists and then the FX EDITOR tab's
// own lists are read again (libraries_changed("fx"), fx_data_views_changed).
void announce_fx_data_changed(AppEvents& events);

}  // namespace vx::app
