/*
 * Edits the per-LED records of a JSON object keyed by LED name, which the caller owns and passes
 * in. Reads and writes go through record_of, so a name without an object record is passed over and
 * never gains one here. Nothing is sent or drawn: callers pass the changed state on themselves.
 */
#include "deck_editor.hpp"

#include <algorithm>
#include <cmath>

#include "colour_text.hpp"
#include "led_state.hpp"
#include "value_read.hpp"
#include "vx/hex_rgb.hpp"

namespace vx::app::deck {

namespace {

// Points into led_state rather than copying, so writes through the result change the caller's
// state. It uses find because operator[] would insert a null entry for an unknown name.
json* record_of(json& led_state, const std::string& name) {
    if (!led_state.is_object()) return nullptr;
    const auto it = led_state.find(name);
    if (it == led_state.end() || !it->is_object()) return nullptr;
    return &*it;
}

}  // namespace

bool is_mode_name(const json& value) {
    if (!value.is_string()) return false;
    for (const auto& box : MODE_BOXES)
        if (value.get_ref<const std::string&>() == box.mode) return true;
    return false;
}

const std::vector<std::string>& palette_colors() {
    static const std::vector<std::string> colors = {
        "#FFFFFF", "#E0E0E0", "#B0B0B0", "#808080", "#FF3B30", "#FF9500", "#FFCC00", "#34C759",
        "#00C7BE", "#007AFF", "#5856D6", "#AF52DE", "#FF2D55", "#8E8E93", "#5AC8FA", "#FFD60A"};
    return colors;
}

std::string slot_hex(json& led_state, const std::string& name, int slot) {
    json* r = record_of(led_state, name);
    if (!r || slot < 0 || slot > 3) return led::_rgb_to_hex(led::BLACK);
    led::_ensure_color_slots(led_state, name);
    // A slot value that cannot be read as a colour shows as black.
    const auto c = led::_coerce_rgb_slot((*r)["colors"][static_cast<std::size_t>(slot)]);
    return led::_rgb_to_hex(c.value_or(led::BLACK));
}

std::vector<std::string> slot_hexes(json& led_state, const std::string& name) {
    // Without this check a missing record would give four blacks instead of an empty list.
    if (!record_of(led_state, name)) return {};
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i) out.push_back(slot_hex(led_state, name, i));
    return out;
}

std::optional<Rgb> parse_hex_colour(const json& text) {
    if (!text.is_string()) return std::nullopt;
    const std::string& s = text.get_ref<const std::string&>();
    // Seven characters are the minimum; later ones are ignored, so "#FF9500AA" passes "FF9500" on.
    if (s.size() < 7) return std::nullopt;
    return read_hex_rgb(std::string_view(s).substr(1, 6));
}

void apply_group_mode(json& led_state, const std::vector<std::string>& group, const std::optional<std::string>& mode) {
    for (const auto& name : group) {
        json* r = record_of(led_state, name);
        if (!r) continue;
        // Tested first because is_mode_name accepts PULSE too, and that branch would switch pulse
        // off.
        if (mode == "PULSE") {
            (*r)["pulse"] = true;
            (*r)["fx_mode"] = "PULSE";
        } else if (mode && is_mode_name(json(*mode))) {
            (*r)["pulse"] = false;
            (*r)["fx_mode"] = *mode;
        } else {
            (*r)["pulse"] = false;
            (*r)["fx_mode"] = nullptr;
        }
    }
}

// No animation is stored as null, so the other slots keep their positions.
void assign_slot_fx(json& led_state, const std::string& name, int slot, const std::optional<std::string>& animation) {
    json* r = record_of(led_state, name);
    if (!r || slot < 0 || slot > 3) return;
    led::_ensure_color_slots(led_state, name);
    (*r)["fx"][static_cast<std::size_t>(slot)] = animation ? json(*animation) : json();
}

double scale_value(double v) {
    // NaN would pass through clamp unchanged; infinities become 1.0 too.
    if (!std::isfinite(v)) v = 1.0;
    // 2.34 becomes 23.4, then 23, then 2.3; 0.04 rounds to 0 and is raised to 0.2.
    const double stepped = std::round(v * 10.0) / 10.0;
    return std::clamp(stepped, 0.2, 3.0);
}

void set_group_speed(json& led_state, const std::vector<std::string>& group, double speed) {
    for (const auto& name : group)
        if (json* r = record_of(led_state, name)) (*r)["speed"] = speed;
}

void set_pulse_flag(json& led_state, const std::string& name, bool on) {
    json* r = record_of(led_state, name);
    if (!r) return;
    (*r)["pulse"] = on;
    // Another mode, such as FADE, survives switching pulse off.
    if (!on && r->value("fx_mode", json()) == json("PULSE")) (*r)["fx_mode"] = nullptr;
}

}  // namespace vx::app::deck
