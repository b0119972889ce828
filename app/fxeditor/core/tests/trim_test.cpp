/*
 * Checks how the trim sliders correct each other, how percentages become bounds and then frames,
 * and how the timeline and waveform are laid out. The slider functions return a value only when
 * the slider has to move, so an empty result means the position stands.
 */
#include <gtest/gtest.h>

#include "trim.hpp"

namespace vx::app::fx {
namespace {

// Each sample equals its own index, so a cut series shows directly which frames were kept.
json frames(int n) {
    json a = {{"sr", 44100}, {"frame_time", 0.05}};
    for (const char* k : {"rms", "bass", "mid", "treble"}) {
        a[k] = json::array();
        for (int i = 0; i < n; ++i) a[k].push_back(i);
    }
    a["onsets"] = json::array();
    a["beats"] = json::array();
    return a;
}

TEST(Trim, SliderCorrections) {
    EXPECT_EQ(corrected_trim_start(40, 40.0), 39.0);
    // However far the start is dragged past the end, it returns to one percent before it.
    EXPECT_EQ(corrected_trim_start(55, 40.0), 39.0);
    EXPECT_EQ(corrected_trim_start(39, 40.0), std::nullopt);
    EXPECT_EQ(corrected_trim_end(60, 60.0), 61.0);
    EXPECT_EQ(corrected_trim_end(61, 60.0), std::nullopt);
    EXPECT_EQ(corrected_trim_start(100, std::nullopt), 99.0);
    EXPECT_EQ(corrected_trim_end(0, std::nullopt), 1.0);
    // With the end at 0 there is no room for the gap, so the start stops at 0.
    EXPECT_EQ(corrected_trim_start(0, 0.0), 0.0);
}

TEST(Trim, Bounds) {
    using P = std::pair<double, double>;
    EXPECT_EQ(_fx_editor_trim_bounds(std::nullopt, std::nullopt), P(0.0, 1.0));
    EXPECT_EQ(_fx_editor_trim_bounds(25.0, 75.0), P(0.25, 0.75));
    EXPECT_EQ(_fx_editor_trim_bounds(100.0, 100.0), P(1.0, 1.0));
    EXPECT_EQ(_fx_editor_trim_bounds(-5.0, 180.0), P(0.0, 1.0));
    EXPECT_EQ(_fx_editor_trim_bounds(50.0, 20.0).second, 0.51);
}

TEST(Trim, AnalysisSlice) {
    json a = frames(10);
    a["onsets"] = {1, 3, 7};
    a["beats"] = {3};
    const json cut = _fx_editor_trim_analysis(a, {0.25, 0.75});
    // Ten frames times 0.25 and 0.75 are 2.5 and 7.5, cut to 2 and 7, with the end left out. Onset
    // 3 becomes 1 in the new numbering, while 1 and 7 fall outside.
    EXPECT_EQ(cut["rms"], json({2, 3, 4, 5, 6}));
    EXPECT_EQ(cut["treble"], json({2, 3, 4, 5, 6}));
    EXPECT_EQ(cut["onsets"], json({1}));
    EXPECT_EQ(cut["beats"], json({1}));
    EXPECT_EQ(cut["frame_time"], 0.05);

    const json last = _fx_editor_trim_analysis(a, _fx_editor_trim_bounds(100.0, 100.0));
    // Both bounds are 1.0, yet one frame remains, so later steps never get an empty series.
    EXPECT_EQ(last["rms"], json({9}));

    json no_rms = {{"bass", {1, 2}}};
    EXPECT_EQ(_fx_editor_trim_analysis(no_rms, {0.25, 0.75}), no_rms);
    json missing = frames(4);
    missing.erase("mid");
    EXPECT_EQ(_fx_editor_trim_analysis(missing, {0.0, 1.0})["mid"], json::array());
}

TEST(Trim, TimelineBands) {
    const json lib = {
        {"A", {{"events", {{"GAME_START", {{{"duration", 2}}}}, {"DEFAULT", {{{"duration", 6}}}},
                          {"GAME_QUIT", {{{"duration", 2}}}}}}}},
        {"B", {{"events", {{"FE_START", {{{"duration", 3}}}}, {"SCREENSAVER_START", {{{"duration", 3}}}},
                          {"LIST_CHANGE", {{{"duration", 4}}}}}}}},
        {"Empty", {{"events", json::object()}}},
    };
    // The phases of A last 2, 6 and 2 seconds, so 600 pixels split at 2/10 and 8/10.
    auto bands = timeline_bands(600, lib, "A");
    EXPECT_DOUBLE_EQ(bands.x1, 120);
    EXPECT_DOUBLE_EQ(bands.x2, 480);
    EXPECT_DOUBLE_EQ(bands.x3, 600);
    // LIST_CHANGE belongs to no band: its 4 seconds are left out, and 3 + 3 seconds split the
    // strip in half.
    bands = timeline_bands(600, lib, "B");
    EXPECT_DOUBLE_EQ(bands.x1, 300);
    EXPECT_DOUBLE_EQ(bands.x2, 600);
    for (const char* name : {"", "Empty", "Missing"}) {
        bands = timeline_bands(600, lib, name);
        EXPECT_DOUBLE_EQ(bands.x1, 150) << name;
        EXPECT_DOUBLE_EQ(bands.x2, 450) << name;
    }
    EXPECT_EQ(preview_progress_text(2.44, 6.0), "Preview 2.4s / 6.0s");
    EXPECT_EQ(scrub_position(3, 600), 10);
    EXPECT_EQ(scrub_position(700, 600), 590);
}

TEST(Trim, WaveformGeometry) {
    EXPECT_EQ(waveform_step(3000, 600), 5);
    // A width of 100 is treated as 120 points, and 3000 / 120 = 25.
    EXPECT_EQ(waveform_step(3000, 100), 25);
    EXPECT_EQ(waveform_step(3000, 0), 5);
    EXPECT_EQ(waveform_points(frames(3000)["rms"], 600, 102).size(), 600u);
    EXPECT_TRUE(waveform_points(json::array({0.5}), 600, 102).empty());
    // Ten pixels stay free on each side: 0.25 * 600 + 10 = 160.
    EXPECT_EQ(waveform_trim_x(0.25, 620), 160);
    EXPECT_EQ(waveform_trim_label({0.0, 1.0}), "Trim 0.0% - 100.0%");
}

}  // namespace
}  // namespace vx::app::fx
