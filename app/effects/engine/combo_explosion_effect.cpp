/*
 * Lights the whole deck in one colour when enough presses fall within a time window, holds it,
 * then fades it out. update collects press times across frames, and a burst runs on from its own
 * start time whatever is pressed meanwhile.
 */
#include <algorithm>

#include "engine/default_effects.hpp"

namespace vx::app {

// Keeps fade_ms above zero, as the fade divides by it, and asks for at least two presses.
ComboExplosionEffect::ComboExplosionEffect(ComboExplosionParams p) : _p(p) {
    _p.combo_press_count = std::max(2, _p.combo_press_count);
    _p.combo_window_ms = std::max(50.0, _p.combo_window_ms);
    _p.hold_ms = std::max(10.0, _p.hold_ms);
    _p.fade_ms = std::max(50.0, _p.fade_ms);
    _p.cooldown_ms = std::max(0.0, _p.cooldown_ms);
}

void ComboExplosionEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    _press_times.reserve(64);
}

std::optional<FrameContribution> ComboExplosionEffect::update(double, const InputState& in) {
    if (!initialized()) return std::nullopt;
    const double now = in.now_ms;
    // Every press counts, deck button or not.
    _press_times.insert(_press_times.end(), in.pressed_buttons.size(), now);
    if (!_press_times.empty()) {
        const double edge = now - _p.combo_window_ms;
        std::erase_if(_press_times, [edge](double t) { return t < edge; });
    }
    // Without an earlier burst there is no cooldown to wait for. While the
    // cooldown blocks, the presses stay and may still fire once it is over.
    const bool cooled = !_last_trigger || now - *_last_trigger >= _p.cooldown_ms;
    if (static_cast<int>(_press_times.size()) >= _p.combo_press_count && cooled) {
        _burst_start = now;
        _last_trigger = now;
        // The presses are used up, so the next burst needs a full new set.
        _press_times.clear();
    }
    double amplitude = 0.0;
    if (_burst_start) {
        const double age = now - *_burst_start;
        if (age <= _p.hold_ms) {
            amplitude = 1.0;
        } else if (const double fade_age = age - _p.hold_ms; fade_age <= _p.fade_ms) {
            // With a hold of 100 ms and a fade of 200 ms, an age of 150 ms gives 1 - 50/200 =
            // 0.75.
            amplitude = 1.0 - fade_age / _p.fade_ms;
        } else {
            _burst_start.reset();
        }
    }
    if (amplitude <= 0.0) fill_black();
    else std::fill(_colors.begin(), _colors.end(), _scale_color(_p.color, amplitude));
    return contribution(LAYER_OVERLAY);
}

}  // namespace vx::app
