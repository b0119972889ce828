#pragma once
// What happened in the application, announced once to whoever listens. Tabs
// connect to the signals they care about when they are built; a tab that is
// absent or failed to build simply does not listen. All signals are emitted
// and delivered on the GUI thread.

#include <string>
#include <vector>

#include <QObject>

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
    void game_list_changed();
    // A game was selected in one list; `source` names the list ("main", "gm",
    // "vyra", ...) so that list does not select it again.
    void game_selected(const std::string& rom, const std::string& source);
    // The reference lists are to be read again (TabHost::
    // _refresh_reference_data_views): each tab refills its button-map,
    // shared-effect, animation and event-assignment lists where it has them,
    // keeping a choice that is still offered; `kind` is the reason given
    // ("tab", "fx", "animation_save", "gm_save", ...) and changes nothing.
    void libraries_changed(const std::string& kind);
    // The FX EDITOR tab's own lists (asset manager, composer cards, the
    // profile loader's map choices) are to be read again.
    void fx_data_views_changed();
    // The deck's LED state changed (colours, modes, slots).
    void led_state_changed();
    // The service's connection or status changed.
    void service_status_changed();
    // The settings store took new values for `keys` (and wrote them to the
    // settings file where it could); views showing one of them follow.
    void settings_changed(const std::vector<std::string>& keys);
};

struct AppState;
// Makes the model's owners (the game catalogue, the settings store) announce
// their changes on `events`; the database's announcement rebuilds the
// catalogue rows first. Called once by whoever owns both.
void announce_model_changes(AppState& state, AppEvents& events);

}  // namespace vx::app
