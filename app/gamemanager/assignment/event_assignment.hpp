#pragma once
// A game's event bindings as the GAME MANAGER edits them: the effect choices,
// writing or clearing one binding or all eleven, the quick choices a loaded
// record gives, what a preview plays, and the list filter. Widget-free; the
// record is the caller's, and only the edits change it.
//
//   record {} + ("GAME_START", "RAINBOW", "Neo")
//   -> {"profile": {"events": {"GAME_START": {"animation": "RAINBOW", "button_map": "Neo"}},
//                   "fx_on_start": "RAINBOW"}}

#include <string>
#include <vector>

#include "event_bindings.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class ReferenceLibraries;

// "NONE", then the shared effect labels, the animation library's names and
// the names the record uses, once each ignoring case (the first form added
// wins), sorted ignoring case after "NONE".
std::vector<std::string> _gm_assignable_effect_options(const std::vector<std::string>& shared_labels,
                                                       const json& animation_library, const json& record);

// Whether an effect choice clears a binding ("" or "NONE" in any case).
bool clears_binding(const std::string& effect);

// The outcome of an edit: `refusal` is the text of the information box when
// nothing was changed; otherwise `status` is the status line.
struct BindingEdit {
    std::string refusal;
    std::string status;
    bool changed() const { return refusal.empty(); }
};

// One binding written or cleared in `record` (made an object with a profile
// as needed). The profile's fx_on_start / fx_on_end / default_fx follow
// GAME_START / GAME_QUIT / DEFAULT; an emptied map removes `events`.
BindingEdit _gm_assign_event_values(json& record, const std::string& event, const std::string& effect,
                                    const std::string& map);

// The question ASSIGN ALL asks: title and text.
std::pair<std::string, std::string> assign_all_question(const std::string& effect, const std::string& map);
// All eleven events bound to `effect` with `map`, or cleared by NONE (entries
// under other names stay).
BindingEdit assign_all_events(json& record, const std::string& effect, const std::string& map);

// The event profile key an event is mirrored into ("" for none).
std::string mirrored_profile_key(const std::string& event);

// The quick choices a record gives for the event choice kept.
struct QuickChoices {
    std::string event = "GAME_START";
    std::string anim = "NONE";
    std::string map = CURRENT_DECK;
};
QuickChoices quick_choices_for_record(const json& record, const std::string& event,
                                      const std::vector<std::string>& map_items);
// "Event: {event} | Asset: {anim} | Map: {bmap}" with the defaults for empty choices.
std::string quick_selection_line(const std::string& event, const std::string& anim, const std::string& map);

// What a preview plays. An empty effect (or, with `none_takes_binding`, a
// "NONE") takes the event's effective binding: its animation and, while the
// map is "Current Deck", its map.
struct PreviewChoice {
    std::string event, effect, map;
};
PreviewChoice preview_choice(const json& record, const std::string& event, const std::string& effect,
                             const std::string& map, bool none_takes_binding);
// "Preview: {event} -> {effect} ({map})", "NONE" for an empty effect.
std::string preview_status_head(const PreviewChoice& choice);

// The colours a preview shows for a button-map name: the keymap library's
// map (exact name, then ignoring case), else the workstation library's, when
// not empty; otherwise the game's own stored `controls`.
json _gm_controls_from_button_map(const std::string& name, const ReferenceLibraries* libraries,
                                  const json& record);

// The items containing the trimmed query, ignoring case (all without one).
std::vector<std::string> filter_items(const std::vector<std::string>& items, const std::string& query);
// The index of the item equal to `value` (trimmed, ignoring case), or -1.
int find_item_ci(const std::vector<std::string>& items, const std::string& value);

}  // namespace vx::app
