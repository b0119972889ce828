/*
 * Supplies the number and colour helpers for the effects, the frame buffer they draw into, and
 * three effects: a soft glow, a tint per player and a blinking button. initialize must run before
 * update, because it sizes the buffer and looks up positions. update then redraws the buffer from
 * the input state and returns it for the base layer or, for the blink, the overlay.
 */
#include "engine/default_effects.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/effect_config.hpp"
#include "vx/text.hpp"

namespace vx::app {

double _clamp01(double value) {
    if (value <= 0.0) return 0.0;
    if (value >= 1.0) return 1.0;
    return value;
}

// The result takes the sign of the divisor, where fmod takes that of the value: -0.25 and 1.0 give
// 0.75, so a hue below zero wraps round the circle.
double floor_mod(double value, double divisor) {
    double r = std::fmod(value, divisor);
    if (r != 0.0 && ((r < 0.0) != (divisor < 0.0))) r += divisor;
    return r;
}

double frac(double x) { return x - std::floor(x); }

Rgb _hsv_to_rgb(double h, double s, double v) {
    h = floor_mod(h, 1.0);
    s = _clamp01(s);
    v = _clamp01(v);
    // i is the sixth of the colour circle and f the place within it. Hue 0.5 at full saturation
    // and value gives i = 3 and f = 0, so {0, 255, 255}.
    const int i = static_cast<int>(h * 6.0);
    const double f = h * 6.0 - i;
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - f * s);
    const double t = v * (1.0 - (1.0 - f) * s);
    double r = 0, g = 0, b = 0;
    // A tiny negative hue can round up to exactly 1.0 in floor_mod and make i 6; the remainder
    // brings it back to the first sixth.
    switch (i % 6) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return Rgb{static_cast<int>(r * 255.0), static_cast<int>(g * 255.0), static_cast<int>(b * 255.0)};
}

// Channels are cut, not rounded: 255 at 0.54 gives 137. Brightness above 1 can't push a channel
// past its input.
Rgb _scale_color(Rgb color, double brightness) {
    const double k = _clamp01(brightness);
    return Rgb{static_cast<int>(color.r * k), static_cast<int>(color.g * k), static_cast<int>(color.b * k)};
}

Rgb _role_color(std::string_view button_name) {
    const std::string name = to_upper(button_name);
    const std::string_view n(name);
    // The letter endings are tested before the words, so a name matching both takes the letter's
    // colour.
    if (n.ends_with("_A")) return {255, 128, 0};
    if (n.ends_with("_B")) return {255, 210, 0};
    if (n.ends_with("_C")) return {255, 0, 170};
    if (n.ends_with("_X")) return {0, 230, 120};
    if (n.ends_with("_Y")) return {0, 220, 255};
    if (n.ends_with("_Z")) return {40, 130, 255};
    if (n.find("START") != std::string_view::npos) return {255, 255, 255};
    if (n.find("REWIND") != std::string_view::npos) return {180, 0, 255};
    if (n.find("MENU") != std::string_view::npos) return {0, 170, 255};
    return {200, 200, 200};
}

// ------------------------------------------------------------ FrameEffect

void FrameEffect::initialize(const EffectContext& ctx) {
    // Just the address is kept, so the context must outlive the effect's use of it.
    _context = &ctx;
    _colors.assign(static_cast<std::size_t>(ctx.button_count()), Rgb{});
}

void FrameEffect::fill_black() { std::fill(_colors.begin(), _colors.end(), Rgb{}); }

// ------------------------------------------------------------ IdleSoftGlowEffect

IdleSoftGlowEffect::IdleSoftGlowEffect(IdleSoftGlowParams p) : _p(std::move(p)) {
    // The brightness bounds stay as given: _scale_color clamps what it receives.
    _p.period_ms = std::max(250.0, _p.period_ms);
    _p.attract_timeout_ms = std::max(0.0, _p.attract_timeout_ms);
}

std::optional<FrameContribution> IdleSoftGlowEffect::update(double, const InputState& in) {
    if (!initialized()) return std::nullopt;
    // Once the attract timeout is reached the glow still contributes a frame, but a black one.
    if (_p.suspend_in_attract && in.idle_ms >= _p.attract_timeout_ms) {
        fill_black();
    } else {
        // With bounds 0.2 and 0.8 the brightness is 0.5 at the start of a period, 0.8 after a
        // quarter and 0.2 after three quarters.
        const double wave = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * in.now_ms / _p.period_ms);
        const double b = _p.min_brightness + (_p.max_brightness - _p.min_brightness) * wave;
        std::fill(_colors.begin(), _colors.end(), _scale_color(_p.color, b));
    }
    return contribution(LAYER_BASE);
}

// ------------------------------------------------------------ PlayerIdentitySplitEffect

PlayerIdentitySplitEffect::PlayerIdentitySplitEffect(PlayerIdentitySplitParams p) : _p(p) {
    _p.strength = _clamp01(_p.strength);
}

void PlayerIdentitySplitEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    std::set<std::string> p1, p2;
    for (const char* g : {"P1_Action", "P1_Shoulder", "P1_System"})
        for (auto& n : config_group(ctx, g)) p1.insert(n);
    for (const char* g : {"P2_Action", "P2_Shoulder", "P2_System"})
        for (auto& n : config_group(ctx, g)) p2.insert(n);
    // The tint of a button never changes, so it is worked out once; a name in
    // both players' groups (MENU, REWIND) takes player 1's.
    const Rgb t1 = _scale_color(P1_TINT, _p.strength);
    const Rgb t2 = _scale_color(P2_TINT, _p.strength);
    // Buttons in neither player's groups keep this black. The size must equal that of _colors,
    // because update copies the whole tint into it.
    _tint.assign(_colors.size(), Rgb{});
    for (std::size_t i = 0; i < _tint.size(); ++i) {
        const std::string& name = ctx.button_names[i];
        if (p1.count(name)) _tint[i] = t1;
        else if (p2.count(name)) _tint[i] = t2;
    }
}

std::optional<FrameContribution> PlayerIdentitySplitEffect::update(double, const InputState&) {
    if (!initialized() || !_p.enabled) return std::nullopt;
    std::copy(_tint.begin(), _tint.end(), _colors.begin());
    return contribution(LAYER_BASE);
}

// ------------------------------------------------------------ InsertCoinBlinkEffect

InsertCoinBlinkEffect::InsertCoinBlinkEffect(InsertCoinBlinkParams p) : _p(std::move(p)) {
    _p.cadence_ms = std::max(120.0, _p.cadence_ms);
    _p.brightness = _clamp01(_p.brightness);
}

void InsertCoinBlinkEffect::initialize(const EffectContext& ctx) {
    FrameEffect::initialize(ctx);
    _blink_pos = ctx.position_of(_p.blink_button);
    // If P1_START is unknown too, the position stays negative and update returns nothing, which
    // also guards the index into _colors.
    if (_blink_pos < 0) _blink_pos = ctx.position_of("P1_START");
}

std::optional<FrameContribution> InsertCoinBlinkEffect::update(double, const InputState& in) {
    if (!initialized() || _blink_pos < 0) return std::nullopt;
    fill_black();
    // The blink stops during a game unless a menu is open. With only_no_credits set, it also stops
    // as soon as there are credits.
    const bool menu_gate = in.in_menu || !in.in_game;
    const bool credit_gate = !in.has_credits || !_p.only_no_credits;
    if (menu_gate && credit_gate) {
        // Even steps are lit: at a cadence of 500 ms the button is on from 0 ms, off from 500 ms
        // and on again from 1000 ms.
        const double step = std::floor(in.now_ms / _p.cadence_ms);
        if (std::fmod(step, 2.0) == 0.0) _colors[static_cast<std::size_t>(_blink_pos)] = _scale_color(_p.color, _p.brightness);
    }
    return contribution(LAYER_OVERLAY);
}

}  // namespace vx::app
