#pragma once
// The canvas animation preview without widgets: the base colour each named
// animation gives an LED at a time, the colour after the ANIMATION
// parameter set's modulation, and the walk through a flat queue of entries
// {anim, duration}. The preview's state lives in the editor's values:
//   anim_preview_active       the preview runs
//   anim_preview_queue        [{"anim": "RAINBOW", "duration": 1.0}, ...]
//   anim_preview_queue_index  the entry shown
//   anim_preview_mode         that entry's anim
//   anim_preview_start_ts     when that entry began (seconds)
//   anim_preview_until        when it ends; null for no end
// Each entry gives way at the first tick at or after its end; after the
// last one the preview stops and the canvas keeps what it showed.

#include <string>
#include <vector>

#include "animation_records.hpp"
#include "fx_editor_model.hpp"
#include "modulation.hpp"

namespace vx::app::fx {

// "#rrggbb" of a hue at full saturation and value (each channel the
// fraction times 255, cut to a whole number).
std::string hue_colour(double hue);

// The base colour of LED `index` at `t` seconds into an entry named `mode`
// (upper-cased here): RAINBOW, PULSE_RED / PULSE_BLUE / PULSE_GREEN,
// HYPER_STROBE, TEASE, TEASE_INDEPENDENT; `surface` for any other name.
std::string anim_base_colour(const std::string& mode, double t, int index, const std::string& surface);

// The base colour scaled by the modulation level of (t, index).
std::string anim_led_colour(const std::string& mode, double t, int index, const ModulationSet& m,
                            const std::string& surface);

// Starts the queue at `now`; an empty queue starts nothing (false).
bool start_anim_preview(FxEditorModel& model, const std::vector<AnimationStep>& queue, double now);

// One tick's walk: whether the preview still runs after it, the mode to
// draw and the seconds since its entry began.
struct AnimPreviewFrame {
    bool running = false;
    std::string mode;
    double t = 0.0;
};
AnimPreviewFrame advance_anim_preview(FxEditorModel& model, double now);

}  // namespace vx::app::fx
