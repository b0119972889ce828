/*
 * Works out the colour of each canvas LED from a time and an index, and walks a timed queue of
 * entries. start_anim_preview stores the queue and the first entry's timing in the model; each
 * advance_anim_preview call reads them back, moves on when the entry's end has passed, and returns
 * the mode and elapsed seconds that the colour functions take as input. The two share no state but
 * the model's values, so both must be given times from the same clock.
 */
#include "animation_preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vx/text.hpp"

namespace vx::app::fx {

namespace {

constexpr double PI = 3.14159265358979323846;

// fmod keeps the sign of x, so a negative remainder is moved up by one: -0.25 gives 0.75.
double frac(double x) {
    const double f = std::fmod(x, 1.0);
    return f < 0 ? f + 1.0 : f;
}

struct RgbFraction {
    double r, g, b;  // fractions
};

RgbFraction hsv(double hue) {
    const double h = frac(hue) * 6.0;
    // The remainder sends a hue that rounds up to exactly 1.0 back to sector 0. As an example, hue
    // 0.25 gives h = 1.5, sector 1, f = q = 0.5, and so {0.5, 1, 0}.
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double q = 1.0 - f;
    switch (sector) {
        case 0: return {1, f, 0};
        case 1: return {q, 1, 0};
        case 2: return {0, 1, f};
        case 3: return {0, q, 1};
        case 4: return {f, 0, 1};
        default: return {1, 0, q};
    }
}

// Cuts rather than rounds, so 0.5 gives 127. The clamp keeps every channel to two hex digits,
// which hex() relies on.
int channel(double fraction) { return static_cast<int>(std::clamp(fraction * 255.0, 0.0, 255.0)); }

std::string hex(int r, int g, int b) {
    // Exactly "#rrggbb" and its terminator; a channel above 255 would be cut short.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

// The pulse rate swings from 0.5 to 2.0 and back over a 16 second sweep: t = 4 gives sweep 0.25,
// mix 0.5 and rate 1.25. Pulse offset and starting hue differ by index in both variants;
// `independent` also gives each LED its own place in the sweep and its own hue speed.
std::string tease(double t, int index, bool independent) {
    const double i = index;
    const double shift = independent ? 16.0 * frac(0.41421356237 * i) : 0.0;
    const double sweep = std::fmod(t + shift, 16.0) / 16.0;
    const double mix = 1.0 - std::abs(2.0 * sweep - 1.0);
    const double rate = 0.5 + 1.5 * mix;
    const double offset = frac(0.61803398875 * i);
    const double pulse = 0.5 + 0.5 * std::sin(2.0 * PI * (t * rate + offset));
    // The floor of 0.08 keeps an LED faintly lit at the bottom of its pulse.
    const double brightness = 0.08 + 0.92 * pulse;
    const double speed = independent ? 0.03 * (0.75 + 0.9 * frac(0.27182818284 * i)) : 0.03;
    const RgbFraction c = hsv(t * speed + frac(0.38196601125 * i));
    return hex(channel(c.r * brightness), channel(c.g * brightness), channel(c.b * brightness));
}

double number_or(const json& v, double fallback) { return number_of(v).value_or(fallback); }

}  // namespace

std::string hue_colour(double hue) {
    const RgbFraction c = hsv(hue);
    return hex(channel(c.r), channel(c.g), channel(c.b));
}

std::string anim_base_colour(const std::string& mode_name, double t, int index, const std::string& surface) {
    const std::string mode = to_upper(mode_name);
    if (mode == "RAINBOW") return hue_colour(0.5 * t + 0.08 * index);
    if (mode == "PULSE_RED" || mode == "PULSE_BLUE" || mode == "PULSE_GREEN") {
        // Maps the sine from -1..1 to 0..1, so t = 0 starts at 127. The index plays no part: all
        // LEDs pulse together.
        const int v = channel((std::sin(4.0 * t) + 1.0) / 2.0);
        if (mode == "PULSE_RED") return hex(v, 0, 0);
        if (mode == "PULSE_GREEN") return hex(0, v, 0);
        return hex(0, 0, v);
    }
    if (mode == "HYPER_STROBE") {
        // Six flashes a second.
        const auto phase = static_cast<long long>(std::floor(12.0 * t));
        return phase % 2 == 0 ? "#ffffff" : "#111111";
    }
    if (mode == "TEASE") return tease(t, index, false);
    if (mode == "TEASE_INDEPENDENT") return tease(t, index, true);
    return surface;
}

std::string anim_led_colour(const std::string& mode, double t, int index, const ModulationSet& m,
                            const std::string& surface) {
    return _fx_editor_apply_modulation(anim_base_colour(mode, t, index, surface),
                                       modulation_level(t, static_cast<double>(index), m));
}

bool start_anim_preview(FxEditorModel& model, const std::vector<AnimationStep>& queue, double now) {
    // Returns before any write, so a preview already running carries on untouched.
    if (queue.empty()) return false;
    json entries = json::array();
    for (const auto& e : queue) entries.push_back(e.to_json());
    model.set("anim_preview_queue", std::move(entries));
    model.set("anim_preview_queue_index", 0);
    model.set("anim_preview_mode", queue.front().anim);
    model.set("anim_preview_active", true);
    model.set("anim_preview_start_ts", now);
    model.set("anim_preview_until", now + queue.front().duration);
    return true;
}

AnimPreviewFrame advance_anim_preview(FxEditorModel& model, double now) {
    AnimPreviewFrame out;
    if (!model.flag("anim_preview_active")) return out;
    const json& until = model.get("anim_preview_until");
    // A value that is not a number gives no end, and the entry then runs on. At most one entry is
    // passed per call.
    if (auto end = number_of(until); end && now >= *end) {
        const json& queue = model.get("anim_preview_queue");
        const auto next = static_cast<std::size_t>(std::max(0.0, model.number("anim_preview_queue_index", 0.0))) + 1;
        if (!queue.is_array() || next >= queue.size()) {
            // Only the active flag is cleared; the mode and times stay as the last entry left
            // them.
            model.set("anim_preview_active", false);
            return out;
        }
        const json entry = queue[next];
        const std::string anim = entry.is_object() && entry.contains("anim") && entry["anim"].is_string()
                                     ? entry["anim"].get<std::string>()
                                     : "";
        const double duration = entry.is_object() && entry.contains("duration")
                                    ? number_or(entry["duration"], DEFAULT_STEP_SECONDS)
                                    : DEFAULT_STEP_SECONDS;
        model.set("anim_preview_queue_index", static_cast<double>(next));
        model.set("anim_preview_mode", anim);
        model.set("anim_preview_start_ts", now);
        // Timed from this tick, not from the old end, so a late tick delays the queue instead of
        // shortening an entry: an end at 10.0 seen at 10.03 lets a 1 second entry run to 11.03.
        model.set("anim_preview_until", now + duration);
    }
    out.running = true;
    out.mode = model.text("anim_preview_mode", "");
    // A missing start time counts as now, and a clock that stepped back gives 0 rather than a
    // negative time.
    out.t = std::max(0.0, now - number_or(model.get("anim_preview_start_ts"), now));
    return out;
}

}  // namespace vx::app::fx
