#pragma once
// The FX QUICK TEST drawing without widgets: where each LED of the small deck
// sits, and the colour each LED gets on a tick of the preview.

#include <functional>
#include <string>
#include <vector>

#include "modulation.hpp"
#include "vx/json_io.hpp"

namespace vx::app::fx {

// The keys drawn when no LED key is known.
const std::vector<std::string>& preview_fallback_keys();

struct PreviewGroup {
    std::string caption;  // "PLAYER 1", "ADMIN", "PLAYER 2"
    int left = 0;
    int columns = 1;
    int cell = 38;
    std::vector<std::string> keys;
    int rows() const { return keys.empty() ? 0 : static_cast<int>((keys.size() + columns - 1) / columns); }
    // The outline drawn around the group: 8 pixels beyond its cells.
    int box_left() const { return left - 8; }
    int box_right() const { return left + columns * cell + 8; }
};

struct PreviewLed {
    std::string key;
    int cx = 0, cy = 0;
    int radius = 12;
    int glow_radius = 17;
};

struct PreviewLayout {
    std::vector<PreviewGroup> groups;  // player 1, admin, player 2 (also when empty)
    std::vector<PreviewLed> leds;      // drawing order: player 1, admin, player 2, trackball
    bool trackball = false;
    // How far right the drawing reaches: a canvas narrower than this shows
    // it scaled down.
    int extent() const;
};

// `keys`: the canonical LED keys (empty: the fallback deck); `w`: the canvas
// width (not laid out: 600); `buttons_per_player(p)`: the configured count.
PreviewLayout preview_layout(const std::vector<std::string>& keys, int w,
                             const std::function<int(int player)>& buttons_per_player);

// The colour mode key of the Color Mode box's text ("Assigned Cycle" ->
// "assigned_cycle"); without the box, "audio".
std::string preview_mode_key(const std::string* box_text);

// One LED on one tick of the preview, when a light sequence is shown or not.
struct PreviewTick {
    std::string mode;        // a mode key
    double elapsed = 0.0;    // seconds since PREVIEW
    double epoch = 0.0;      // wall-clock seconds, for the level without a sequence
    ModulationSet effects;   // the EFFECTS parameter set
    const json* frame = nullptr;  // the sequence frame shown; null: no sequence
};

// `slots_all`: the LED's four slots with black ones kept; `slots_lit`: the
// non-black ones (at least one); `band`: its entry in the band map, or empty.
std::string preview_led_colour(const PreviewTick& tick, int index, const std::vector<std::string>& slots_all,
                               const std::vector<std::string>& slots_lit, const std::string& band);

// The light sequence's frames in phase order and its frame time (0.05 when
// missing or 0).
std::vector<const json*> sequence_frames(const json& sequence);
double sequence_frame_time(const json& sequence);

// The baked-audio preview: the phase an event plays ("entrance", "main",
// "exit"), and the colour of a frame at its drive level.
std::string baked_phase_for_event(const std::string& event);
std::string baked_frame_colour(const json& frame, double* drive_out = nullptr);

}  // namespace vx::app::fx
