/*
 * Holds the calculations behind trimming a sound and drawing its waveform and timeline, free of
 * any widget or stored state. Slider percentages are corrected against each other, turned into
 * bounds from 0 to 1, then into a frame range that cuts every series of the analysis alike. The
 * same bounds give the marker position and the label. Malformed JSON is treated as empty or zero
 * instead of raising an error.
 */
#include "trim.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "fx_editor_model.hpp"

namespace vx::app::fx {

namespace {

// Adds up the durations of one event's steps. A missing event, a step that is no object or an
// unreadable duration counts as 0, so callers can add events without checking for them.
double step_seconds(const json& animation, const char* event) {
    if (!animation.is_object()) return 0.0;
    auto events = animation.find("events");
    if (events == animation.end() || !events->is_object()) return 0.0;
    auto steps = events->find(event);
    if (steps == events->end() || !steps->is_array()) return 0.0;
    double total = 0.0;
    for (const auto& step : *steps) {
        if (!step.is_object()) continue;
        if (auto d = step.find("duration"); d != step.end())
            if (auto n = number_of(*d)) total += *n;
    }
    return total;
}

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Copies frames s up to but not including e. A series shorter than the range simply ends early; s
// must not be negative, because it is used as an index unchecked.
json slice(const json& series, long long s, long long e) {
    json out = json::array();
    if (!series.is_array()) return out;
    const long long n = static_cast<long long>(series.size());
    for (long long i = s; i < e && i < n; ++i) out.push_back(series[static_cast<std::size_t>(i)]);
    return out;
}

json shifted_indices(const json& indices, long long s, long long e) {
    json out = json::array();
    if (!indices.is_array()) return out;
    for (const auto& v : indices) {
        auto n = number_of(v);
        // Numeric text is skipped as well, so only real numbers count as frame indices.
        if (!n || v.is_string()) continue;
        const long long i = static_cast<long long>(*n);
        // Subtracting s renumbers the index to the cut series: with s = 2, frame 3 becomes 1.
        if (i >= s && i < e) out.push_back(i - s);
    }
    return out;
}

}  // namespace

TimelineBands timeline_bands(double w, const json& animation_library, const std::string& selected_animation) {
    TimelineBands b{0.0, 0.25 * w, 0.75 * w, w};
    if (selected_animation.empty() || !animation_library.is_object()) return b;
    auto it = animation_library.find(selected_animation);
    const json animation = it == animation_library.end() ? json::object() : *it;
    const double entrance = step_seconds(animation, "GAME_START") + step_seconds(animation, "FE_START");
    const double main = step_seconds(animation, "DEFAULT") + step_seconds(animation, "SCREENSAVER_START");
    const double exit = step_seconds(animation, "GAME_QUIT") + step_seconds(animation, "FE_QUIT");
    const double sum = entrance + main + exit;
    // Nothing to divide: the strip keeps its even split rather than pushing
    // two bands to zero width at the left edge.
    if (!(sum > 0.0)) return b;
    // Below 0.1 seconds the bands are scaled as if the total were 0.1, so a very short animation
    // does not fill the strip up to x3.
    const double total = std::max(0.1, sum);
    return {0.0, w * entrance / total, w * (entrance + main) / total, w};
}

std::string preview_progress_text(double elapsed, double duration) {
    return "Preview " + one_decimal(elapsed) + "s / " + one_decimal(duration) + "s";
}

int scrub_position(double x, double w) {
    // On a strip narrower than 20 pixels, w - 10 would drop below the lower limit, and std::clamp
    // needs its limits in order.
    const double hi = std::max(10.0, w - 10.0);
    return static_cast<int>(std::clamp(x, 10.0, hi));
}

std::optional<double> corrected_trim_start(double value, std::optional<double> end_pct) {
    if (std::isnan(value)) return std::nullopt;
    const double v = value / 100.0;
    const double end = end_pct ? *end_pct / 100.0 : 1.0;
    if (v < end) return std::nullopt;
    // The gap is one percent. Rounding to six decimals removes binary remainders, so 40 gives
    // exactly 39.0 and the slider can be set and compared without drift.
    return std::round(std::max(0.0, end - 0.01) * 100.0 * 1e6) / 1e6;
}

std::optional<double> corrected_trim_end(double value, std::optional<double> start_pct) {
    if (std::isnan(value)) return std::nullopt;
    const double v = value / 100.0;
    const double start = start_pct ? *start_pct / 100.0 : 0.0;
    if (v > start) return std::nullopt;
    return std::round(std::min(1.0, start + 0.01) * 100.0 * 1e6) / 1e6;
}

std::pair<double, double> _fx_editor_trim_bounds(std::optional<double> start_pct, std::optional<double> end_pct) {
    double start = start_pct ? *start_pct / 100.0 : 0.0;
    double end = end_pct ? *end_pct / 100.0 : 1.0;
    // NaN has to be replaced before clamping, since its comparisons are all false and std::clamp
    // would pass it on.
    if (std::isnan(start)) start = 0.0;
    if (std::isnan(end)) end = 1.0;
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    // Keeps at least one percent between the bounds: 50 and 20 give 0.5 and 0.51. At a start of
    // 1.0 both stay 1.0, and trim_frame_range then widens that to one frame.
    if (end <= start) end = std::min(1.0, start + 0.01);
    return {start, end};
}

// Turns bounds into a half-open frame range with at least one frame: n = 10 with 1.0 and 1.0 gives
// 9 and 10. For n = 0 it would return 0 and 1, so the caller leaves before that.
std::pair<long long, long long> trim_frame_range(long long n, std::pair<double, double> bounds) {
    long long s = static_cast<long long>(bounds.first * static_cast<double>(n));
    long long e = static_cast<long long>(bounds.second * static_cast<double>(n));
    s = std::clamp(s, 0LL, std::max(0LL, n - 1));
    e = std::max(s + 1, std::min(n, e));
    return {s, e};
}

json _fx_editor_trim_analysis(const json& analysis, std::pair<double, double> bounds) {
    if (!analysis.is_object() || analysis.empty()) return analysis;
    auto rms = analysis.find("rms");
    if (rms == analysis.end() || !rms->is_array() || rms->empty()) return analysis;
    // The length of rms sets the range for all series, so they stay aligned frame by frame.
    const auto [s, e] = trim_frame_range(static_cast<long long>(rms->size()), bounds);
    // Starting from a copy keeps the fields that do not depend on the cut, such as the frame time.
    json out = analysis;
    for (const char* key : {"rms", "bass", "mid", "treble"})
        out[key] = slice(analysis.contains(key) ? analysis[key] : json(), s, e);
    for (const char* key : {"onsets", "beats"})
        out[key] = shifted_indices(analysis.contains(key) ? analysis[key] : json(), s, e);
    return out;
}

int waveform_trim_x(double bound, int w) { return static_cast<int>(bound * (w - 20)) + 10; }

long long waveform_step(long long n, int w) {
    const long long max_points = w > 0 ? std::max(120, std::min(1200, w)) : 600;
    // The division rounds down, so max_points is a target and not a strict limit: 1199 samples at
    // a width of 600 give a step of 1 and 1199 points.
    return std::max(1LL, n / max_points);
}

std::vector<std::pair<int, int>> waveform_points(const json& series, int w, int h) {
    std::vector<std::pair<int, int>> points;
    if (!series.is_array()) return points;
    const long long n = static_cast<long long>(series.size());
    const long long step = waveform_step(n, w);
    for (long long i = 0; i < n; i += step) {
        const double v = number_of(series[static_cast<std::size_t>(i)]).value_or(0.0);
        // The sample's place in the whole series sets x, so skipping samples does not shift the
        // curve; the lower limit of 1 avoids dividing by zero for a single sample.
        const int x = static_cast<int>(static_cast<double>(i) / std::max(1LL, n - 1) * std::max(1, w - 20)) + 10;
        // Larger values go up the screen: at a height of 102, a value of 0 lies at 92 and 1 at 20.
        const int y = h - 10 - static_cast<int>(v * std::max(1, h - 30));
        points.emplace_back(x, y);
    }
    // One point makes no line, so the caller gets nothing to draw.
    if (points.size() < 2) points.clear();
    return points;
}

std::string waveform_trim_label(std::pair<double, double> bounds) {
    return "Trim " + one_decimal(bounds.first * 100.0) + "% - " + one_decimal(bounds.second * 100.0) + "%";
}

}  // namespace vx::app::fx
