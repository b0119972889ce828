/*
 * Runs a rainbow light around the button groups once the deck has been idle long enough.
 * initialize turns the group names into button positions, and update derives the light's place and
 * hue from the current time alone, so it keeps no animation state between frames.
 */
#include <algorithm>
#include <cmath>

#include "engine/default_effects.hpp"
#include "engine/effect_config.hpp"

namespace vx::app {

// step_ms is a divisor in update; its lower bound rules out a division by zero.
AttractChaseRainbowEffect::AttractChaseRainbowEffect(AttractChaseRainbowParams p) : _p(p) {
    _p.idle_timeout_ms = std::max(0.0, _p.idle_timeout_ms);
    _p.step_ms = std::max(50.0, _p.step_ms);
    _p.hue_speed_hz = std::max(0.001, _p.hue_speed_hz);
}

void AttractChaseRainbowEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    _groups.clear();
    for (const char* g : {"P1_Action", "P1_Shoulder", "P1_System", "P2_Action", "P2_Shoulder", "P2_System"}) {
        std::vector<int> positions;
        for (const auto& name : config_group(ctx, g)) {
            // A configured name the context doesn't know gives a negative position and is skipped,
            // since positions index _colors directly.
            const int pos = ctx.position_of(name);
            if (pos >= 0) positions.push_back(pos);
        }
        if (!positions.empty()) _groups.push_back(std::move(positions));
    }
    if (_groups.empty()) {
        for (int i = 0; i < ctx.button_count(); ++i) _groups.push_back({i});
    }
}

std::optional<FrameContribution> AttractChaseRainbowEffect::update(double, const InputState& in) {
    if (!initialized()) return std::nullopt;
    fill_black();
    // While someone plays, a black frame is returned, not an empty result.
    if (!in.pressed_buttons.empty() || in.idle_ms < _p.idle_timeout_ms) return contribution(LAYER_ATTRACT);
    const double count = static_cast<double>(std::max<std::size_t>(1, _groups.size()));
    // With six groups and 200 ms steps, 1100 ms gives 5.5: groups 5 and 0 are both half lit.
    const double active = floor_mod(in.now_ms / _p.step_ms, count);
    const double hue_base = in.now_ms / 1000.0 * _p.hue_speed_hz;
    for (std::size_t g = 0; g < _groups.size(); ++g) {
        // Distance around the ring of groups: the last and the first are neighbours.
        double d = std::abs(static_cast<double>(g) - active);
        d = std::min(d, count - d);
        const double intensity = d < 1.0 ? 1.0 - d : 0.0;
        if (intensity <= 0.0) continue;
        const double hue = floor_mod(hue_base + static_cast<double>(g) / count, 1.0);
        const Rgb c = _scale_color(_hsv_to_rgb(hue, 1.0, 1.0), intensity);
        for (int pos : _groups[g]) _colors[static_cast<std::size_t>(pos)] = c;
    }
    return contribution(LAYER_ATTRACT);
}

}  // namespace vx::app
