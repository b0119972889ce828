#pragma once
// The built-in effects the presets are made of, and their colour helpers.
// Each effect renders a whole frame for one layer into a colour list of its
// own, sized once in `initialize` and rewritten in place every frame.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effects_engine.hpp"

namespace vx::app {

double _clamp01(double value);
// Floating-point HSV (hue wraps modulo 1, negative hues upward), each channel
// truncated toward zero on the 0..255 scale.
Rgb _hsv_to_rgb(double h, double s, double v);
Rgb _scale_color(Rgb color, double brightness);
Rgb _role_color(std::string_view button_name);

// Floor modulo (the sign follows the divisor), as the frame maths needs for
// times and hues that can be negative.
double floor_mod(double value, double divisor);
// Fractional part x - floor(x).
double frac(double x);

// Shared plumbing of the built-in effects: the kept context and the own
// colour list every frame is written into.
class FrameEffect : public Effect {
public:
    void initialize(const EffectContext& context) override;
    const std::vector<Rgb>& colors() const { return _colors; }

protected:
    bool initialized() const { return _context != nullptr; }
    const EffectContext& context() const { return *_context; }
    void fill_black();
    FrameContribution contribution(const LayerName& layer) const { return FrameContribution{_colors, std::nullopt, layer}; }

    const EffectContext* _context = nullptr;
    std::vector<Rgb> _colors;
};

// ------------------------------------------------------------ resting glow

struct IdleSoftGlowParams {
    Rgb color{190, 215, 255};
    double min_brightness = 0.1;
    double max_brightness = 0.18;
    double period_ms = 4500;          // at least 250
    bool suspend_in_attract = true;
    double attract_timeout_ms = 45000;  // at least 0
};

class IdleSoftGlowEffect : public FrameEffect {
public:
    explicit IdleSoftGlowEffect(IdleSoftGlowParams params = {});
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 10; }
    const IdleSoftGlowParams& params() const { return _p; }

private:
    IdleSoftGlowParams _p;
};

// ------------------------------------------------------------ pulse shows

struct TeaseParams {
    double min_hz = 0.5;             // at least 0.05
    double max_hz = 2.0;             // at least min_hz
    double sweep_period_ms = 16000;  // at least 1000
    double min_brightness = 0.08;    // 0..1
    double max_brightness = 1.0;     // 0..1
    double hue_speed_hz = 0.03;      // at least 0.001
    double saturation = 1.0;         // 0..1
};

TeaseParams clamp_tease_params(TeaseParams p);

// One pulse rate for the whole deck, sweeping between min_hz and max_hz; each
// button is offset in pulse phase and hue.
class TeasePulseCycleEffect : public FrameEffect {
public:
    explicit TeasePulseCycleEffect(TeaseParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 15; }
    const TeaseParams& params() const { return _p; }
    double phase() const { return _phase; }

private:
    TeaseParams _p;
    double _phase = 0.0;  // accumulated, so a rate change never makes the pulse jump
    std::vector<double> _pulse_offset;
    std::vector<double> _hue_offset;
};

// Every button with its own sweep phase and hue speed.
class TeaseIndependentColorCycleEffect : public FrameEffect {
public:
    explicit TeaseIndependentColorCycleEffect(TeaseParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 15; }
    const TeaseParams& params() const { return _p; }
    const std::vector<double>& hue_speeds() const { return _hue_speed; }

private:
    TeaseParams _p;
    std::vector<double> _pulse_offset;
    std::vector<double> _sweep_offset;
    std::vector<double> _hue_offset;
    std::vector<double> _hue_speed;
};

// ------------------------------------------------------------ player tint

struct PlayerIdentitySplitParams {
    bool enabled = false;
    double strength = 0.25;  // 0..1
};

class PlayerIdentitySplitEffect : public FrameEffect {
public:
    static constexpr Rgb P1_TINT{255, 120, 40};
    static constexpr Rgb P2_TINT{0, 180, 255};

    explicit PlayerIdentitySplitEffect(PlayerIdentitySplitParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 20; }
    const PlayerIdentitySplitParams& params() const { return _p; }

private:
    PlayerIdentitySplitParams _p;
    std::vector<Rgb> _tint;  // fixed per button once the groups are known
};

// ------------------------------------------------------------ attract chase

struct AttractChaseRainbowParams {
    double idle_timeout_ms = 45000;  // at least 0
    double step_ms = 700;            // at least 50
    double hue_speed_hz = 0.06;      // at least 0.001
};

class AttractChaseRainbowEffect : public FrameEffect {
public:
    explicit AttractChaseRainbowEffect(AttractChaseRainbowParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 40; }
    const AttractChaseRainbowParams& params() const { return _p; }
    const std::vector<std::vector<int>>& groups() const { return _groups; }

private:
    AttractChaseRainbowParams _p;
    std::vector<std::vector<int>> _groups;  // button positions, chase order
};

// ------------------------------------------------------------ insert coin

struct InsertCoinBlinkParams {
    std::string blink_button = "P1_START";
    double cadence_ms = 600;  // at least 120
    Rgb color{255, 220, 40};
    double brightness = 1.0;  // 0..1
    bool only_no_credits = true;
};

class InsertCoinBlinkEffect : public FrameEffect {
public:
    explicit InsertCoinBlinkEffect(InsertCoinBlinkParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 70; }
    const InsertCoinBlinkParams& params() const { return _p; }

private:
    InsertCoinBlinkParams _p;
    int _blink_pos = -1;
};

// ------------------------------------------------------------ press ripple

struct PressRippleParams {
    double peak_brightness = 1.0;  // 0..1
    double ring1_delay_ms = 60;
    double ring2_delay_ms = 120;
    double decay_ms = 210;         // at least 30
    std::string color_mode = "role";  // "player" picks the player colours
    Rgb player_color_p1{255, 160, 30};
    Rgb player_color_p2{0, 180, 255};
};

struct Ripple {
    std::string origin;
    double start_ms = 0.0;
    Rgb color;
    int origin_pos = -1;
};

class PressRippleEffect : public FrameEffect {
public:
    static constexpr std::size_t MAX_RIPPLES = 64;

    explicit PressRippleEffect(PressRippleParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 80; }
    const PressRippleParams& params() const { return _p; }
    const std::vector<Ripple>& ripples() const { return _ripples; }
    // Ring r (0 to 2) of a button, as positions.
    const std::vector<int>& ring(int button, int r) const { return _rings[static_cast<std::size_t>(button)][static_cast<std::size_t>(r)]; }

private:
    void apply_ring(const std::vector<int>& ring, double local_ms, const Rgb& color);

    PressRippleParams _p;
    std::vector<std::array<std::vector<int>, 3>> _rings;
    std::vector<Rgb> _press_color;  // the colour a press of each button starts
    std::vector<Ripple> _ripples;       // oldest first
    std::vector<double> _intensity;
};

// ------------------------------------------------------------ combo flash

struct ComboExplosionParams {
    int combo_press_count = 5;     // at least 2
    double combo_window_ms = 1000;  // at least 50
    double hold_ms = 110;          // at least 10
    double fade_ms = 420;          // at least 50
    double cooldown_ms = 1200;     // at least 0
    Rgb color{255, 255, 255};
};

class ComboExplosionEffect : public FrameEffect {
public:
    explicit ComboExplosionEffect(ComboExplosionParams params = {});
    void initialize(const EffectContext& context) override;
    std::optional<FrameContribution> update(double delta_time_ms, const InputState& input_state) override;
    int priority() const override { return 90; }
    const ComboExplosionParams& params() const { return _p; }

private:
    ComboExplosionParams _p;
    std::vector<double> _press_times;
    std::optional<double> _burst_start;   // none while no burst runs
    std::optional<double> _last_trigger;  // none until the first burst
};

}  // namespace vx::app
