/*
 * Two base-layer effects that turn each button through the hues while its brightness pulses at a
 * rate sweeping between min_hz and max_hz. Both clamp their parameters in the constructor and
 * spread per-button offsets in initialize(), which must run before update() gives a frame. The
 * first shares one sweep and one accumulated phase among the buttons, so it depends on the frame
 * delta. The second gives each button its own sweep position and hue speed and works from the
 * current time alone.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/default_effects.hpp"

namespace vx::app {

namespace {
constexpr double TWO_PI = 2.0 * std::numbers::pi;
// Golden-ratio style steps spread the buttons' phases and hues evenly.
constexpr double PULSE_STEP = 0.61803398875;
constexpr double HUE_STEP = 0.38196601125;
constexpr double SWEEP_STEP = 0.41421356237;
constexpr double HUE_SPEED_STEP = 0.27182818284;

// Rises from 0 to 1 over the first half of the sweep and falls back over the second: 0.25 gives
// 0.5, 0.5 gives 1 and 0.8125 gives 0.375.
double triangle(double sweep) { return 1.0 - std::abs(2.0 * sweep - 1.0); }
}  // namespace

TeaseParams clamp_tease_params(TeaseParams p) {
    // min_hz is settled before max_hz, which is raised to it if lower: 0.01 and 0.02 both end as
    // 0.05. The brightness bounds are not put in order here; update() treats an inverted pair as a
    // span of 0.
    p.min_hz = std::max(0.05, p.min_hz);
    p.max_hz = std::max(p.min_hz, p.max_hz);
    p.sweep_period_ms = std::max(1000.0, p.sweep_period_ms);
    p.min_brightness = _clamp01(p.min_brightness);
    p.max_brightness = _clamp01(p.max_brightness);
    p.hue_speed_hz = std::max(0.001, p.hue_speed_hz);
    p.saturation = _clamp01(p.saturation);
    return p;
}

// ------------------------------------------------------------ TeasePulseCycleEffect

TeasePulseCycleEffect::TeasePulseCycleEffect(TeaseParams p) : _p(clamp_tease_params(p)) {}

void TeasePulseCycleEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    _phase = 0.0;
    const auto n = _colors.size();
    _pulse_offset.resize(n);
    _hue_offset.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        _pulse_offset[i] = frac(static_cast<double>(i) * PULSE_STEP) * TWO_PI;
        _hue_offset[i] = frac(static_cast<double>(i) * HUE_STEP);
    }
}

std::optional<FrameContribution> TeasePulseCycleEffect::update(double delta_time_ms, const InputState& in) {
    if (!initialized()) return std::nullopt;
    if (_colors.empty()) return contribution(LAYER_BASE);
    const double period = _p.sweep_period_ms;
    const double sweep_mix = triangle(floor_mod(in.now_ms, period) / period);
    const double rate = _p.min_hz + (_p.max_hz - _p.min_hz) * sweep_mix;
    // Adding to the phase frame by frame means a change of rate alters the speed of the pulse
    // without making it jump. A negative delta counts as 0, so the phase cannot run backwards.
    _phase += TWO_PI * rate * std::max(0.0, delta_time_ms) / 1000.0;
    const double hue_base = in.now_ms / 1000.0 * _p.hue_speed_hz;
    const double span = std::max(0.0, _p.max_brightness - _p.min_brightness);
    for (std::size_t i = 0; i < _colors.size(); ++i) {
        const double pulse = 0.5 + 0.5 * std::sin(_phase + _pulse_offset[i]);
        const double brightness = _p.min_brightness + span * pulse;
        const double hue = floor_mod(hue_base + _hue_offset[i], 1.0);
        _colors[i] = _scale_color(_hsv_to_rgb(hue, _p.saturation, 1.0), brightness);
    }
    return contribution(LAYER_BASE);
}

// ------------------------------------------------------------ TeaseIndependentColorCycleEffect

TeaseIndependentColorCycleEffect::TeaseIndependentColorCycleEffect(TeaseParams p) : _p(clamp_tease_params(p)) {}

void TeaseIndependentColorCycleEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    const auto n = _colors.size();
    _pulse_offset.resize(n);
    _sweep_offset.resize(n);
    _hue_offset.resize(n);
    _hue_speed.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double k = static_cast<double>(i);
        _pulse_offset[i] = frac(k * PULSE_STEP) * TWO_PI;
        // An offset in milliseconds within the clamped sweep period, so that buttons stand at
        // different points of the rate sweep.
        _sweep_offset[i] = frac(k * SWEEP_STEP) * _p.sweep_period_ms;
        _hue_offset[i] = frac(k * HUE_STEP);
        // The factor runs from 0.75 to just under 1.65; button 1 gets 0.75 + 0.2718 * 0.9 =
        // 0.9946.
        _hue_speed[i] = _p.hue_speed_hz * (0.75 + frac(k * HUE_SPEED_STEP) * 0.9);
    }
}

std::optional<FrameContribution> TeaseIndependentColorCycleEffect::update(double, const InputState& in) {
    if (!initialized()) return std::nullopt;
    if (_colors.empty()) return contribution(LAYER_BASE);
    const double period = _p.sweep_period_ms;
    const double now_s = in.now_ms / 1000.0;
    const double span = std::max(0.0, _p.max_brightness - _p.min_brightness);
    const double rate_span = std::max(0.0, _p.max_hz - _p.min_hz);
    for (std::size_t i = 0; i < _colors.size(); ++i) {
        const double sweep_mix = triangle(floor_mod(in.now_ms + _sweep_offset[i], period) / period);
        const double rate = _p.min_hz + rate_span * sweep_mix;
        // Computed afresh each frame: every button keeps its own timing.
        const double phase = now_s * rate * TWO_PI + _pulse_offset[i];
        const double pulse = 0.5 + 0.5 * std::sin(phase);
        const double brightness = _p.min_brightness + span * pulse;
        const double hue = floor_mod(now_s * _hue_speed[i] + _hue_offset[i], 1.0);
        _colors[i] = _scale_color(_hsv_to_rgb(hue, _p.saturation, 1.0), brightness);
    }
    return contribution(LAYER_BASE);
}

}  // namespace vx::app
