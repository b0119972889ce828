#pragma once
// The built-in self-test's rules without widgets: the step outcome and its
// pause, the overlay, console and report texts, the colour slots it paints,
// the analysis trim, and which names count as test values.

#include <array>
#include <string>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app::selftest {

// What one step gave back: a text (or nothing), or an object with "detail"
// and "delay_ms". The pause is delay_ms cut to an integer, `default_ms` when
// missing or not a number.
struct StepOutcome {
    std::string detail;
    int delay_ms = 900;
};
StepOutcome step_outcome(const json& result, int default_ms = 900);
// The timer's wait before the next step.
int next_wait_ms(int delay_ms);

struct StepResult {
    std::string name;
    bool passed = false;
    std::string detail;
};

// "DEV SMOKE i/n PASS: name[ | detail]" (i counted from 1).
std::string step_line(std::size_t index, std::size_t total, const StepResult& r);
// "DEV SMOKE DONE: p/n passed in X.Xs".
std::string done_line(const std::vector<StepResult>& results, double elapsed_s);
// "PASS | name | detail", the console form (after the "[DEV SMOKE] " prefix).
std::string console_line(const StepResult& r);
// The report window's text: title, a rule of "=", one line per result, then
// "Details" and the logged lines when there are any.
std::string report_text(const std::vector<StepResult>& results, const std::vector<std::string>& log_lines);

// The four slot colours of the button at `index`.
std::array<Rgb, 4> color_slots_for_button(int index);

// An analysis cut to [start, end) as fractions of its frames (rms, bass, mid,
// treble cut; onsets and beats kept inside and shifted). Not an object: {}.
json trim_analysis(const json& analysis, double start = 0.15, double end = 0.85);

// Lower-cased, only a-z and 0-9 kept, contains "smoketest".
bool is_test_value(const std::string& text);

// Whether a record (game, FX, animation or button map) carries the marker a
// run puts on what it makes: such a record is the test's own, never the
// operator's, and goes when a run interrupted before its clean-up left it.
bool made_by_a_run(const json& record);

// A deep copy: through JSON text, the value itself when that fails.
json clone(const json& value);

}  // namespace vx::app::selftest
