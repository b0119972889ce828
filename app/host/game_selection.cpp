#include "game_selection.hpp"

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "led_state.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app {

bool load_controls_into_deck(AppState& state, AppEvents& events, const json& controls, const json& modulation) {
    json& led_state = state.deck.led_state;
    if (!led_state.is_object() || led_state.empty()) return false;
    led::load_controls_into_led_state(led_state, controls, modulation);
    // The deck's cards and the other tabs' grids follow the LED state
    // themselves; each guards its own redraw, so a failure there does not
    // stop the load.
    Q_EMIT events.led_state_changed();
    return true;
}

void apply_game_selection(AppState& state, AppEvents& events, const std::string& rom, const std::string& source) {
    GameCatalogue& games = state.games;
    std::string key = _resolve_db_key(games.db(), rom);
    if (key.empty()) key = trim(rom);
    if (key.empty()) return;
    games.select(key, source);
    const json controls = _effective_controls_for_rom(state, to_lower(key)).first;
    auto [record, db_key] = _db_entry(games.db(), key);
    if (db_key.empty()) record = nullptr;
    load_controls_into_deck(state, events, controls, object_member(record, "modulation"));
    Q_EMIT events.game_selected(key, source, record, controls);
}

void drop_vanished_selection(AppState& state, AppEvents& events) {
    if (!state.games.drop_vanished_selection()) return;
    Q_EMIT events.game_selected(std::string(), std::string(), json(), json());
}

}  // namespace vx::app
