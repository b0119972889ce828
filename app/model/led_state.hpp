#pragma once
// The lighting record of every deck button and the two maps game records and
// button maps keep of it.
//
// `led_state` is an ordered JSON object, LED name -> record:
//   {"primary": [255,136,0], "secondary": [255,220,0],
//    "colors": [[255,136,0], [255,220,0], [255,255,255], [255,0,180]],
//    "fx": [null, null, null, null], "fx_mode": null, "pulse": false,
//    "speed": 1.0, "phase": 0.0}
// Records are kept as JSON because profiles and older files load into them
// as they stand; every reader here tolerates missing or odd fields.
//
// `controls`: LED name -> "r,g,b|r,g,b|r,g,b|r,g,b" (keys sorted).
// `modulation`: LED name -> {"mode": "PULSE", "speed": 1.5, "fx": [..4..]}.
//
// GUI thread only: nothing here locks.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour_text.hpp"
#include "vx/json_io.hpp"

namespace vx::app::led {

struct DefaultColors {
    Rgb primary;
    Rgb secondary;
    std::array<Rgb, 4> slots;
};

// By prefix: "P1_", "P2_", everything else.
DefaultColors _default_colors_for(std::string_view name);
json default_led_record(std::string_view name);
// The record every reset leaves: black slots, no mode, speed 1, phase 0.
json black_led_record();

// The deck's 25 buttons, in the deck table's order.
const std::vector<std::string>& deck_led_names();

// Start-up state: one default record per name of the client's LED table, then
// the deck's names not yet present.
json initial_led_state(const std::vector<std::string>& client_led_names);
// Adds default records for names the state lacks (a new pin map brings them).
void add_missing_led_records(json& led_state, const std::vector<std::string>& names);

// Completes one record: four `colors` (primary, secondary, black, black when
// short) and four `fx` (none) entries.
void _ensure_color_slots(json& led_state, std::string_view name);

// Completes the record's slots, stores `rgb` (clamped) at `slot` (0..3) and
// keeps primary and secondary equal to slots 1 and 2. False when the LED has
// no record.
bool set_slot(json& led_state, const std::string& name, int slot, const Rgb& rgb);

// The LED's slot colours: valid slots in order (primary, else black, when none
// is valid). keep_black: padded with the last to four. Otherwise the non-black
// ones, or the first alone when all are black.
std::vector<Rgb> _get_button_color_slots(const json& led_state, std::string_view name, bool keep_black = false);

std::string _serialize_button_slots(const json& led_state, std::string_view name);
json _collect_controls_from_led_state(const json& led_state);

// "PULSE", "RAINBOW", "BREATH", "STROBE", "FADE", or nothing.
std::optional<std::string> _normalize_fx_mode(const json& value);

json _collect_modulation_from_led_state(const json& led_state);
// True when `modulation` was a non-empty object and there was a state.
bool _apply_modulation_to_led_state(json& led_state, const json& modulation);

// The slot on show at `elapsed` seconds when the slots cycle.
Rgb _slot_cycle_color_rgb(const json& led_state, std::string_view name, double elapsed, double speed = 2.0,
                          double phase_offset = 0.0, bool keep_black = false);
std::string _slot_cycle_color_hex(const json& led_state, std::string_view name, double elapsed, double speed = 2.0,
                                  double phase_offset = 0.0, bool keep_black = false);

// The widget-free part of the shared preview loader: replaces the whole state
// from a `controls` map (C/R1 and Z/R2 names stand in for each other), lights
// the four admin buttons that stay black, then applies `modulation`. The
// window redraws and applies to the hardware afterwards.
void load_controls_into_led_state(json& led_state, const json& controls, const json& modulation = nullptr);

}  // namespace vx::app::led
