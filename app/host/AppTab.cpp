#include "AppTab.hpp"

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "game_selection.hpp"
#include "guarded.hpp"
#include "vx/text.hpp"

namespace vx::app {

AppTab::AppTab(TabHost& host) : host_(host), state_(host.model()) {}

void NullTabHost::select_game(const std::string& rom, const std::string& source) {
    apply_game_selection(model(), events(), rom, source);
}

void announce_model_changes(AppState& state, AppEvents& events) {
    state.games.changed = [&state, &events](const std::vector<std::string>& keys) {
        // A write of a few records brings their rows up to date where they
        // are; a load, a new or removed game, or many records at once
        // rebuild every row.
        std::vector<std::size_t> updated;
        guarded("catalogue rows after a database change", [&] {
            if (keys.size() > 16 || !_update_catalog_rows(state, keys, &updated)) {
                updated.clear();
                _upsert_catalog_row(state);
            }
        });
        // The game lists show the new rows before anyone hears of the change.
        Q_EMIT events.game_list_changed(updated);
        Q_EMIT events.game_db_changed(keys);
    };
    state.settings.changed = [&events](const std::vector<std::string>& keys) { Q_EMIT events.settings_changed(keys); };

}

void follow_external_game_files(AppState& state, AppEvents& events) {
    _reload_external_game_files(state);
    _upsert_catalog_row(state);
    Q_EMIT events.game_list_changed();
}

void announce_fx_data_changed(AppEvents& events) {
    Q_EMIT events.libraries_changed("fx");
    Q_EMIT events.fx_data_views_changed();
}

}  // namespace vx::app
