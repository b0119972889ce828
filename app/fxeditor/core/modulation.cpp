/*
 * Turns a time and an LED position into a brightness level, scales colours by such a level, and
 * derives a level from audio bands. Most of it meets in _fx_editor_modulation_value:
 * modulation_level unpacks a parameter set into it, and wave_thumbnail_points samples it over one
 * cycle to draw the curve. The wave table serves name lookup and supplies the default width and
 * bias. Apart from constant tables, the state kept between calls is the thread's random engine,
 * which the Noise wave advances.
 */
#include "modulation.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <random>

#include "vx/text.hpp"
#include "vx/hex_rgb.hpp"

namespace vx::app::fx {

namespace {

constexpr double PI = 3.14159265358979323846;

// Created on a thread's first use, so Noise needs no lock; seed_noise therefore makes only the
// calling thread repeatable.
std::mt19937& noise_engine() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

std::string title_case(std::string_view s) {
    std::string out(s);
    bool start = true;
    for (char& c : out) {
        // The <cctype> functions are undefined for negative values, and a plain char may be
        // negative.
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalpha(u)) {
            c = static_cast<char>(start ? std::toupper(u) : std::tolower(u));
            start = false;
        } else {
            start = true;
        }
    }
    return out;
}

}  // namespace

const std::vector<WaveType>& wave_types() {
    // Built once and never changed, so the pointers find_wave_type hands out stay valid.
    static const std::vector<WaveType> table = {
        {"Sine", "Pure, smooth, and mellow.", "Low-frequency hums, soft bubbles, or gentle UI \"pings.\"", 0.65, 0.2},
        {"Square", "Hollow, \"woody,\" and buzzy.", "Classic 8-bit NES-style melodies and lead synth sounds.", 0.78,
         0.24},
        {"Sawtooth", "Harsh, bright, and biting.", "Aggressive \"power-up\" sounds, sirens, or heavy engine roars.",
         0.7, 0.18},
        {"Triangle", "Muted and flute-like.", "Soft basslines or \"sub\" impacts that aren't as harsh as square waves.",
         0.64, 0.18},
        {"Noise", "Static, chaotic, and \"shhh\" sound.", "Explosions, wind, footsteps, and snare drum effects.", 0.78,
         0.26},
    };
    return table;
}

const WaveType* find_wave_type(std::string_view name) {
    for (const auto& w : wave_types())
        if (name == w.name) return &w;
    return nullptr;
}

const std::vector<std::string>& curve_names() {
    static const std::vector<std::string> names = {"Linear", "Ease-In", "Bounce"};
    return names;
}

std::string wave_description(const WaveType& wave) { return std::string(wave.character) + " - " + wave.use; }

void seed_noise(unsigned seed) { noise_engine().seed(seed); }

double _fx_editor_modulation_value(double t, double index, double rate, double intensity, double stagger,
                                   std::string_view curve, std::string_view wave_type, double width, double bias) {
    double phase = t * rate + index * stagger;
    phase -= std::floor(phase);
    if (!(phase >= 0.0 && phase < 1.0)) phase = 0.0;  // a non-finite sum, or floor's rounding up to 1
    const double w = std::clamp(width, 0.05, 0.95);
    const double b = std::clamp(bias, 0.0, 0.9);
    // Width is the share of the cycle given to the wave's first half: with w = 0.65, phase 0.325
    // gives p = 0.25, the sine's crest, and the remaining 0.35 of the cycle covers p from 0.5 to
    // 1.
    const double p = phase < w ? 0.5 * phase / w : 0.5 + 0.5 * (phase - w) / std::max(0.000001, 1.0 - w);
    double v;
    // Names must match exactly here; any other name falls through to the sine.
    if (wave_type == "Square") v = phase < w ? 1.0 : 0.0;
    else if (wave_type == "Sawtooth") v = p;
    else if (wave_type == "Triangle") v = p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p);
    else if (wave_type == "Noise") v = std::uniform_real_distribution<double>(0.0, 1.0)(noise_engine());
    else v = (std::sin(2.0 * PI * p) + 1.0) / 2.0;
    // Other curve names leave v linear. Bounce maps both 0 and 1 to 0, and 0.5 to 1.
    if (curve == "Ease-In") v = v * v;
    else if (curve == "Bounce") v = std::fabs(std::sin(PI * v));
    v = std::clamp(v * intensity, 0.0, 1.0);
    // Bias acts as a floor: 0.2 lifts a level of 0 to 0.2 and a level of 0.5 to 0.6.
    v = b + (1.0 - b) * v;
    // std::clamp lets NaN through because its comparisons are false, so NaN needs its own test.
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, 0.0, 1.0);
}

double modulation_level(double t, double index, const ModulationSet& m) {
    return _fx_editor_modulation_value(t, index, m.rate, m.intensity, m.stagger, m.curve, m.wave_type, m.width, m.bias);
}

std::string _fx_editor_apply_modulation(std::string_view colour, double level) {
    if (colour.size() != 7 || colour[0] != '#') return std::string(colour);
    int ch[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = hex_digit(colour[1 + 2 * i]);
        const int lo = hex_digit(colour[2 + 2 * i]);
        if (hi < 0 || lo < 0) return std::string(colour);
        double v = (hi * 16 + lo) * level;
        if (std::isnan(v)) v = 0.0;
        // Clamped before the cast, since converting an out-of-range double to int is undefined.
        // The cast truncates: 255 at level 0.5 gives 127, "7f".
        ch[i] = static_cast<int>(std::clamp(v, 0.0, 255.0));
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", ch[0], ch[1], ch[2]);
    return std::string(buf, 7);
}

double audio_drive_level(double bass, double mid, double treble, double brightness, std::string_view band) {
    for (double v : {bass, mid, treble, brightness})
        if (std::isnan(v)) return 0.0;
    bass = std::clamp(bass, 0.0, 1.0);
    mid = std::clamp(mid, 0.0, 1.0);
    treble = std::clamp(treble, 0.0, 1.0);
    brightness = std::clamp(brightness, 0.0, 1.0);
    const std::string b = to_lower(trim(band));
    // Without a named band, a lone bass of 1 gives max(0.33, 0.85) = 0.85, so one loud band is not
    // averaged away.
    double raw;
    if (b == "bass") raw = bass;
    else if (b == "mid") raw = mid;
    else if (b == "treble") raw = treble;
    else raw = std::max((bass + mid + treble) / 3.0, 0.85 * std::max({bass, mid, treble}));
    // The root lifts quiet input: raw 0.25 gives c = 0.5, g = 0.725 and d = 0.7745. Silence still
    // leaves 0.18 times the brightness.
    const double c = std::sqrt(raw);
    const double g = std::min(1.0, 1.45 * c);
    const double d = 0.18 + 0.82 * g;
    return std::clamp(d * brightness, 0.0, 1.0);
}

double _fx_editor_audio_drive_level(const json& bass, const json& mid, const json& treble, const json& brightness,
                                    std::string_view band) {
    for (const json* v : {&bass, &mid, &treble, &brightness})
        if (!v->is_number()) return 0.0;
    return audio_drive_level(bass.get<double>(), mid.get<double>(), treble.get<double>(), brightness.get<double>(),
                             band);
}

std::pair<double, double> _fx_editor_wave_defaults(std::string_view name) {
    std::string n = trim(name);
    if (n.empty()) n = "Sine";
    if (const WaveType* w = find_wave_type(title_case(n))) return {w->width, w->bias};
    return {0.65, 0.2};
}

std::vector<std::pair<int, int>> wave_thumbnail_points(const std::string& wave_type, double width, double bias,
                                                       int w, int h) {
    if (w <= 1) w = 260;
    if (h <= 1) h = 110;
    const int left = 8;
    const int right = std::max(9, w - 8);
    const int span = right - left;
    std::vector<std::pair<int, int>> points;
    points.reserve(static_cast<std::size_t>(span + 1));
    for (int x = left; x <= right; ++x) {
        // The last point has t = 1, which wraps to phase 0, so a periodic wave ends at its
        // starting height.
        const double t = static_cast<double>(x - left) / std::max(1, span);
        const double level = _fx_editor_modulation_value(t, 0, 1.0, 1.0, 0.0, "Linear", wave_type, width, bias);
        points.emplace_back(x, static_cast<int>(h - 12 - level * (h - 24)));
    }
    return points;
}

MarqueeStep marquee_step(const std::string& full, int label_px, int offset) {
    if (full.empty()) return {"", offset};
    const std::size_t fit = label_px == 0 ? 48 : static_cast<std::size_t>(std::max(24, label_px / 7));
    if (full.size() <= fit) return {full, 0};
    const std::string padded = full + "    ";
    const std::size_t start = static_cast<std::size_t>(std::max(0, offset)) % padded.size();
    // Doubling the padded text lets the window run over the end without a second copy step.
    const std::string twice = padded + padded;
    // The offset keeps growing; the next call's modulo wraps it.
    return {twice.substr(start, fit), offset + 1};
}

}  // namespace vx::app::fx
