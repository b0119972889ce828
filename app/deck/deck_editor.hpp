#pragma once
// The widget-free rules of the deck's colour editor: what a slot write, a
// paste, a group mode, a slot effect or a speed does to the LED state. The
// VEXILON tab shows the result and decides what reaches the service.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app::deck {

// The five button modes with their box captions, in box order.
struct ModeBox {
    const char* mode;
    const char* caption;
};
inline constexpr std::array<ModeBox, 5> MODE_BOXES = {
    {{"PULSE", "PLS"}, {"RAINBOW", "RNBW"}, {"BREATH", "BRTH"}, {"STROBE", "STRB"}, {"FADE", "FADE"}}};
bool is_mode_name(const json& value);

// The palette popup's sixteen colours, four per row.
const std::vector<std::string>& palette_colors();

// "#rrggbb" of the slot after completing the record; black for a missing one.
std::string slot_hex(json& led_state, const std::string& name, int slot);
// The four slots as "#rrggbb" after completing the record; empty without a record.
std::vector<std::string> slot_hexes(json& led_state, const std::string& name);

// Characters 2 to 7 of "#rrggbb" as three hexadecimal pairs; nothing otherwise.
std::optional<Rgb> parse_hex_colour(const json& text);

// PULSE: pulse on; the other four: pulse off and that mode; anything else:
// pulse off, no mode. Only LEDs with a record.
void apply_group_mode(json& led_state, const std::vector<std::string>& group, const std::optional<std::string>& mode);
// Stores an animation name (or none) as the slot's effect.
void assign_slot_fx(json& led_state, const std::string& name, int slot, const std::optional<std::string>& animation);

// A speed scale's value: to its step of 0.1, within 0.2..3.0.
double scale_value(double v);
void set_group_speed(json& led_state, const std::vector<std::string>& group, double speed);
// The trackball's PULSE box: on sets pulse; off clears it and a PULSE mode.
void set_pulse_flag(json& led_state, const std::string& name, bool on);

}  // namespace vx::app::deck
