#pragma once
// The application's one game selection: how a pick in any game list of any
// window of the process becomes the game every view shows, and how the views
// hear that the selected game is gone.

#include <string>

#include "vx/json_io.hpp"

namespace vx::app {

struct AppState;
class AppEvents;

// Makes `rom` the selected game, picked in the list `source` ("main", "gm",
// "vyra", "fx", ...): known by the key the database holds for it (else the
// key given, trimmed), its colours loaded into the LED state once, then
// announced once (AppEvents::game_selected) with its record and colours, so
// that every list highlights and shows it. Only a pick calls this; the lists'
// handlers show what it carries. The same game picked again is applied
// again. Nothing happens for a blank key.
void apply_game_selection(AppState& state, AppEvents& events, const std::string& rom, const std::string& source);

// The whole LED state from a `controls` map (and `modulation`), announced
// (AppEvents::led_state_changed) so that every view of it redraws. False,
// and nothing changed, while the deck has no LED state.
bool load_controls_into_deck(AppState& state, AppEvents& events, const json& controls, const json& modulation = nullptr);

// After a change of the catalogue: a selected game that is gone from it is
// no longer selected, and the views hear of it (AppEvents::game_selected
// with an empty key).
void drop_vanished_selection(AppState& state, AppEvents& events);

}  // namespace vx::app
