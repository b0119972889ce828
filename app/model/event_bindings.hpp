#pragma once
// A game's event bindings as the tabs show them: the eleven event names, the
// effective event map (the stored map plus the events the profile's
// fx_on_start, fx_on_end and default_fx stand for) and the one-line summary
// items. Widget-free. Nothing here changes a stored record: a record's map is
// read into a copy, so showing a game never marks the database as edited.
//
//   record {"profile": {"fx_on_start": "RAINBOW",
//                       "events": {"GAME_QUIT": {"animation": "Outro", "button_map": "Neo"}}}}
//   effective map {"GAME_QUIT": {...}, "GAME_START": {"animation": "RAINBOW", "button_map": "Current Deck"}}
//   summary items ["GAME_QUIT:Outro (Neo)", "GAME_START:RAINBOW (Current Deck)"]

#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

// The button-map name that stands for the deck's current colours.
inline constexpr const char* CURRENT_DECK = "Current Deck";

// The eleven event names in their list order.
const std::vector<std::string>& _gm_known_events();

// The record's effective event map, a new map; the record is left unchanged.
json _gm_build_effective_event_map(const json& record);

// One text per entry with a non-empty value, by event name ascending: a
// binding object as "{event}:{animation} ({button_map})" ("NONE" and
// "Current Deck" for missing parts), any other value as "{event}:{value}".
// A value that is not a map gives no items.
std::vector<std::string> _format_event_summary_items(const json& events);

}  // namespace vx::app
