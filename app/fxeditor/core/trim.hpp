#pragma once
// The timeline strip's bands, the scrub position, the trim window of the
// loaded sound and the waveform's geometry, without any widget. The trim
// functions take the window as arguments, so a worker thread can slice an
// analysis with the bounds read on the GUI thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::fx {

// The band boundaries of the timeline (x of the Entrance start, Main start,
// Exit start, end) on a strip w pixels wide. With a selected animation the
// bands follow its step durations: Entrance GAME_START and FE_START, Main
// DEFAULT and SCREENSAVER_START, Exit GAME_QUIT and FE_QUIT. When they sum to
// nothing (a new animation) the strip keeps its 25/50/25 split.
struct TimelineBands {
    double x0, x1, x2, x3;
};
TimelineBands timeline_bands(double w, const json& animation_library, const std::string& selected_animation);

// "Preview 2.4s / 6.0s".
std::string preview_progress_text(double elapsed, double duration);

// A press at x on a strip w pixels wide: kept 10 px inside both ends.
int scrub_position(double x, double w);

// Trim Start moved to `value` percent with Trim End at `end_pct` (nothing
// without that control): the start the slider must be corrected to, when the
// move reached the end; nothing when the move stands.
std::optional<double> corrected_trim_start(double value, std::optional<double> end_pct);
std::optional<double> corrected_trim_end(double value, std::optional<double> start_pct);

// The trim window as fractions from the two percentages (nothing: the
// control is missing): each clamped to 0..1, an end not after the start
// becomes min(1, start + 0.01).
std::pair<double, double> _fx_editor_trim_bounds(std::optional<double> start_pct, std::optional<double> end_pct);

// The analysis cut to the window: frames s to e - 1 of the four series, the
// onsets and beats inside them moved to start at 0; every other key copied.
// An analysis without RMS values comes back unchanged.
json _fx_editor_trim_analysis(const json& analysis, std::pair<double, double> bounds);
// The frame range [s, e) the cut keeps of n frames.
std::pair<long long, long long> trim_frame_range(long long n, std::pair<double, double> bounds);

// Waveform: the x of a trim bound on a canvas w wide, the sampling step of a
// series of n values, and a series' polyline.
int waveform_trim_x(double bound, int w);
long long waveform_step(long long n, int w);
std::vector<std::pair<int, int>> waveform_points(const json& series, int w, int h);
// "Trim 0.0% - 100.0%".
std::string waveform_trim_label(std::pair<double, double> bounds);

}  // namespace vx::app::fx
