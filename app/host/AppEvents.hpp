#pragma once
// What happened in the application, announced once to whoever listens. Tabs
// connect to the signals they care about when they are built; a tab that is
// absent or failed to build simply does not listen. All signals are emitted
// and delivered on the GUI thread.

#include <string>

#include <QObject>

namespace vx::app {

class AppEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The game database was loaded again or written.
    void game_db_changed();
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
    // The settings file was written.
    void settings_changed();
};

}  // namespace vx::app
