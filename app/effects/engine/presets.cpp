/*
 * Builds the effect lists behind the selectable presets. The table pairs an id and display texts
 * with a function that constructs the effects, so nothing is built until a preset's function is
 * called, and each call gives new objects with their own state. Callers look a preset up by id and
 * can hand the resulting list to an engine, which initializes the effects and sorts them.
 */
#include "engine/presets.hpp"

#include "engine/default_effects.hpp"

namespace vx::app {

namespace {

// Takes a parameter pack because unique_ptr cannot be copied out of an initializer list. The fold
// runs left to right, so the list keeps the argument order.
template <typename... Effects>
EffectList make_list(std::unique_ptr<Effects>... effects) {
    EffectList list;
    (list.push_back(std::move(effects)), ...);
    return list;
}

// Only the effect type has to be named by the caller; the parameter type is deduced from the
// argument.
template <typename E, typename P>
std::unique_ptr<E> make(P params) {
    return std::make_unique<E>(std::move(params));
}

// Shared by both tease presets. make takes its parameters by value, so neither effect can alter
// these.
const TeaseParams TEASE_VALUES{.min_hz = 0.5, .max_hz = 2.0, .sweep_period_ms = 16000, .min_brightness = 0.08,
                               .max_brightness = 1.0, .hue_speed_hz = 0.03, .saturation = 1.0};

// List order does not set the running order: the engine sorts by priority, so the attract chase
// (40), though last here, runs after the player tint (20) and before the blink (70). Parameters
// not named keep the defaults of their struct.
EffectList showroom_default() {
    return make_list(
        make<IdleSoftGlowEffect>(IdleSoftGlowParams{
            .color = {190, 215, 255}, .min_brightness = 0.1, .max_brightness = 0.18, .period_ms = 4500}),
        make<PlayerIdentitySplitEffect>(PlayerIdentitySplitParams{.enabled = true, .strength = 0.16}),
        make<InsertCoinBlinkEffect>(
            InsertCoinBlinkParams{.blink_button = "P1_START", .cadence_ms = 600, .only_no_credits = true}),
        make<PressRippleEffect>(PressRippleParams{.peak_brightness = 1.0, .ring1_delay_ms = 60,
                                                  .ring2_delay_ms = 120, .decay_ms = 210, .color_mode = "role"}),
        make<ComboExplosionEffect>(ComboExplosionParams{.combo_press_count = 5, .combo_window_ms = 1000,
                                                        .hold_ms = 100, .fade_ms = 450, .cooldown_ms = 1100}),
        make<AttractChaseRainbowEffect>(
            AttractChaseRainbowParams{.idle_timeout_ms = 45000, .step_ms = 700, .hue_speed_hz = 0.06}));
}

// Both brightness ends are 0.14, so the range between them has no width.
EffectList classic_static() {
    return make_list(make<IdleSoftGlowEffect>(IdleSoftGlowParams{
        .color = {240, 240, 240}, .min_brightness = 0.14, .max_brightness = 0.14, .period_ms = 20000}));
}

// The "player" mode takes its two colours from the struct's defaults, as none are given here.
EffectList neon_minimal() {
    return make_list(
        make<IdleSoftGlowEffect>(IdleSoftGlowParams{
            .color = {170, 220, 255}, .min_brightness = 0.11, .max_brightness = 0.17, .period_ms = 5000}),
        make<PressRippleEffect>(PressRippleParams{.peak_brightness = 0.95, .ring1_delay_ms = 50,
                                                  .ring2_delay_ms = 95, .decay_ms = 180, .color_mode = "player"}));
}

// Compared with the showroom preset, a combo needs 4 presses within 900 ms instead of 5 within
// 1000, and the chase has a 30 s idle timeout instead of 45 s. It has no player tint and no
// start-button blink.
EffectList party_mode() {
    return make_list(
        make<IdleSoftGlowEffect>(IdleSoftGlowParams{
            .color = {190, 220, 255}, .min_brightness = 0.1, .max_brightness = 0.16, .period_ms = 3600}),
        make<PressRippleEffect>(PressRippleParams{.peak_brightness = 1.0, .ring1_delay_ms = 45,
                                                  .ring2_delay_ms = 90, .decay_ms = 190, .color_mode = "role"}),
        make<ComboExplosionEffect>(ComboExplosionParams{.combo_press_count = 4, .combo_window_ms = 900,
                                                        .hold_ms = 110, .fade_ms = 420, .cooldown_ms = 900}),
        make<AttractChaseRainbowEffect>(
            AttractChaseRainbowParams{.idle_timeout_ms = 30000, .step_ms = 580, .hue_speed_hz = 0.1}));
}

EffectList tease() { return make_list(make<TeasePulseCycleEffect>(TEASE_VALUES)); }

EffectList tease_independent() { return make_list(make<TeaseIndependentColorCycleEffect>(TEASE_VALUES)); }

}  // namespace

const std::vector<EffectPreset> PRESETS = {
    {"showroom_default", "Showroom Default",
     "Idle glow, attract chase rainbow, ripple press response, combo flash, and start-button blink.",
     showroom_default},
    {"classic_static", "Classic Static", "Role-color style static baseline without animated overlays.",
     classic_static},
    {"neon_minimal", "Neon Minimal", "Subtle idle glow with responsive press ripple only.", neon_minimal},
    {"party_mode", "Party Mode", "Faster attract/ripple/combo behavior, ready for music-reactive expansion.",
     party_mode},
    {"tease", "Tease",
     "Staggered per-button pulse color cycle with speed sweep between 2.0 and 0.5 pulses per second.", tease},
    {"tease_independent", "Tease Independent",
     "Independent per-button pulse and hue cycles with individual timing offsets and sweep phases.",
     tease_independent},
};

// Matches the whole id, including case, and returns null for an unknown one. The pointer refers to
// an element of _presets, so it must not be used after that storage is gone.
const EffectPreset* PresetMap::find(std::string_view preset_id) const {
    for (const auto& p : _presets)
        if (p.preset_id == preset_id) return &p;
    return nullptr;
}

PresetMap get_preset_map() { return PresetMap(PRESETS); }

}  // namespace vx::app
