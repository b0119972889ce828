/*
 * Stateless helpers for the self-test: they turn a step's JSON answer into a detail and a delay,
 * format results for overlay, console and report, derive test colours, trim audio analysis and
 * recognise records a run has made. The runner passes the delay from step_outcome() through
 * next_wait_ms(), and report_text() builds on console_line(), so console and report show a result
 * alike.
 */
#include "selftest_rules.hpp"

#include "engine/default_effects.hpp"
#include "vx/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vx::app::selftest {

// Accepts several answer shapes: {"detail": 3, "delay_ms": 250.9} gives the detail "3" and 250 ms,
// while a bare string is all detail. A null, non-finite or unreadable delay leaves default_ms in
// force.
StepOutcome step_outcome(const json& result, int default_ms) {
    StepOutcome out;
    out.delay_ms = default_ms;
    if (result.is_object()) {
        const auto d = result.find("detail");
        if (d != result.end() && !d->is_null()) out.detail = d->is_string() ? d->get<std::string>() : d->dump();
        const auto ms = result.find("delay_ms");
        if (ms != result.end()) {
            if (ms->is_number_integer() || ms->is_number_unsigned()) {
                out.delay_ms = static_cast<int>(ms->get<long long>());
            } else if (ms->is_number_float()) {
                const double v = ms->get<double>();
                if (std::isfinite(v)) out.delay_ms = static_cast<int>(std::trunc(v));
            } else if (ms->is_string()) {
                if (const auto v = read_decimal(ms->get<std::string>())) out.delay_ms = static_cast<int>(std::trunc(*v));
            }
        }
    } else if (result.is_string()) {
        out.detail = result.get<std::string>();
    } else if (!result.is_null()) {
        out.detail = result.dump();
    }
    return out;
}

// Zero and negative delays become 20 ms, so the event loop gets a turn between steps; 900 stays
// 900.
int next_wait_ms(int delay_ms) { return std::max(20, delay_ms); }

// The index counts from zero but is shown from one: index 2 of 9 reads "DEV SMOKE 3/9".
std::string step_line(std::size_t index, std::size_t total, const StepResult& r) {
    std::string s = "DEV SMOKE " + std::to_string(index + 1) + "/" + std::to_string(total) + " " +
                    (r.passed ? "PASS" : "FAIL") + ": " + r.name;
    if (!r.detail.empty()) s += " | " + r.detail;
    return s;
}

std::string done_line(const std::vector<StepResult>& results, double elapsed_s) {
    const auto passed = std::count_if(results.begin(), results.end(), [](const StepResult& r) { return r.passed; });
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.1f", std::max(0.0, elapsed_s));
    return "DEV SMOKE DONE: " + std::to_string(passed) + "/" + std::to_string(results.size()) + " passed in " +
           secs + "s";
}

std::string console_line(const StepResult& r) {
    // The last separator stays even when the detail is empty, unlike in step_line(), so each line
    // has three fields.
    return std::string(r.passed ? "PASS" : "FAIL") + " | " + r.name + " | " + r.detail;
}

std::string report_text(const std::vector<StepResult>& results, const std::vector<std::string>& log_lines) {
    std::string s = "Dev Smoke Report\n" + std::string(70, '=') + "\n";
    for (const StepResult& r : results) s += console_line(r) + "\n";
    if (!log_lines.empty()) {
        s += "\nDetails\n" + std::string(70, '-') + "\n";
        for (const std::string& l : log_lines) s += l + "\n";
    }
    return s;
}

std::array<Rgb, 4> color_slots_for_button(int index) {
    // Index 10 gives 1.23, so the base hue is 0.23 and the slots are 0.23, 0.40, 0.57 and 0.74.
    // The sums are not wrapped: index 8 starts at 0.984 and reaches 1.494, so _hsv_to_rgb must
    // accept hues above 1.
    const double base = std::fmod(index * 0.123, 1.0);
    const double offsets[4] = {0.0, 0.17, 0.34, 0.51};
    const double sat[4] = {0.95, 0.8, 0.95, 0.8};
    const double val[4] = {1.0, 1.0, 1.0, 0.85};
    std::array<Rgb, 4> out{};
    for (int k = 0; k < 4; ++k) out[k] = _hsv_to_rgb(base + offsets[k], sat[k], val[k]);
    return out;
}

// Cuts the analysis to a fraction of its length, measured in entries of "rms". With 100 entries,
// 0.25 to 0.5 keeps 25 up to but not including 50, and onsets 10, 30, 49, 50 become 5 and 24.
// Without "rms" the copy is returned uncut; other keys are kept as they are.
json trim_analysis(const json& analysis, double start, double end) {
    if (!analysis.is_object()) return json::object();
    start = std::clamp(start, 0.0, 1.0);
    end = std::clamp(end, 0.0, 1.0);
    if (end <= start) end = std::min(1.0, start + 0.01);
    json out = analysis;
    const auto rms = analysis.find("rms");
    const long n = (rms != analysis.end() && rms->is_array()) ? static_cast<long>(rms->size()) : 0;
    if (n == 0) return out;
    const long s = std::clamp(static_cast<long>(start * n), 0L, n - 1);
    // At least one entry always survives: a start of 1.0 with 100 entries gives s = 99 and e =
    // 100.
    const long e = std::clamp(static_cast<long>(end * n), s + 1, n);
    for (const char* key : {"rms", "bass", "mid", "treble"}) {
        const auto it = analysis.find(key);
        if (it == analysis.end() || !it->is_array()) continue;
        json cut = json::array();
        // The other bands may be shorter than "rms", hence the second bound.
        for (long i = s; i < e && i < static_cast<long>(it->size()); ++i) cut.push_back((*it)[i]);
        out[key] = std::move(cut);
    }
    for (const char* key : {"onsets", "beats"}) {
        const auto it = analysis.find(key);
        if (it == analysis.end() || !it->is_array()) continue;
        json kept = json::array();
        for (const json& v : *it) {
            if (!v.is_number()) continue;
            const long i = v.get<long>();
            // Positions are rebased to the new first entry, and those outside the cut are dropped.
            if (i >= s && i < e) kept.push_back(i - s);
        }
        out[key] = std::move(kept);
    }
    return out;
}

bool is_test_value(const std::string& text) {
    std::string k;
    for (char c : text) {
        // The cast matters: tolower() is undefined for negative char values, which bytes above 127
        // can be.
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) k += l;
    }
    // Case, spaces and punctuation are gone by now, so "Smoke-Test 3" matches as "smoketest3".
    return k.find("smoketest") != std::string::npos;
}

json clone(const json& value) {
    try {
        return json::parse(value.dump());
    } catch (...) {
        // dump() refuses a text that is not UTF-8; a plain copy is as deep.
        return value;
    }
}

// The clean-up deletes what this accepts, so the marker must match exactly and a looser test would
// take the operator's records. A holder without the marker does not end the search: the other
// holder and the record's own "source" are still tried.
bool made_by_a_run(const json& record) {
    if (!record.is_object()) return false;
    for (const char* holder : {"metadata", "meta"}) {
        const auto it = record.find(holder);
        if (it == record.end() || !it->is_object()) continue;
        const auto source = it->find("source");
        if (source != it->end() && (*source == "dev_smoke" || *source == "dev_smoke_audio")) return true;
    }
    const auto source = record.find("source");
    return source != record.end() && (*source == "dev_smoke" || *source == "dev_smoke_audio");
}


}  // namespace vx::app::selftest
