/*
 * Checks the animation preview on two levels: the colour an LED gets for a mode and time, with and
 * without modulation, and the queue that decides which mode is running. The colour tests call
 * functions of plain arguments, so their rows are independent. The queue test keeps its position
 * in one FxEditorModel, so its ticks must run in time order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "animation_preview.hpp"

namespace vx::app::fx {
namespace {

// Handed in as the fallback colour; modes without a base colour of their own, such as "Intro" or
// an empty name, must return it unchanged.
constexpr const char* SURFACE = "#3a3a4a";

TEST(AnimationPreview, BaseColours) {
    struct Case {
        const char* mode;
        double t;
        int led;
        const char* colour;
    };
    // acos(0) is a quarter circle, so this time is pi/8 and three times it brings the sine to -1,
    // the black end of the pulse.
    const double quarter_turn = std::acos(0.0) / 4.0;  // sin(4 t) = 1
    for (const Case& c : {
             Case{"RAINBOW", 0.0, 0, "#ff0000"},
             Case{"rainbow", 2.0 / 3.0, 0, "#00ff00"},        // hue 1/3; names ignore case
             Case{"RAINBOW", 0.0, 25, "#ff0000"},             // 0.08 * 25 wraps to 0
             Case{"PULSE_RED", 0.0, 3, "#7f0000"},            // (sin 0 + 1) / 2, cut
             Case{"PULSE_BLUE", quarter_turn, 0, "#0000ff"},
             Case{"PULSE_GREEN", 3 * quarter_turn, 0, "#000000"},
             Case{"HYPER_STROBE", 0.05, 7, "#ffffff"},
             Case{"HYPER_STROBE", 0.1, 7, "#111111"},
             Case{"HYPER_STROBE", 1.0 / 6.0, 0, "#ffffff"},   // whole part of 12 t is 2
             Case{"TEASE", 0.0, 0, "#890000"},                // red at brightness 0.54
             Case{"TEASE_INDEPENDENT", 0.0, 0, "#890000"},    // LED 0 has no shift
             Case{"FX: Party Mode", 0.3, 1, SURFACE},
             Case{"Intro", 0.3, 1, SURFACE},
             Case{"", 0.0, 0, SURFACE},
         })
        EXPECT_EQ(anim_base_colour(c.mode, c.t, c.led, SURFACE), c.colour) << c.mode << " t=" << c.t << " i=" << c.led;
    // The independent variant shifts each LED's sweep and hue speed.
    EXPECT_NE(anim_base_colour("TEASE_INDEPENDENT", 5.0, 3, SURFACE), anim_base_colour("TEASE", 5.0, 3, SURFACE));
}

// All cases use t = 0 and LED 0, so only the parameter set differs. The bias floor gives 0.8 * 255
// = 204, "cc"; the sine halves the surface colour's 0x3a (58) to 29, "1d".
TEST(AnimationPreview, ModulationScalesTheBaseColour) {
    ModulationSet sine;  // at t = 0 the sine sits half way
    ModulationSet dark;
    dark.intensity = 0.0;
    ModulationSet floor = dark;
    floor.bias = 0.8;
    ModulationSet square;
    square.wave_type = "Square";
    struct Case {
        const ModulationSet* m;
        const char* mode;
        const char* colour;
    };
    for (const Case& c : {Case{&sine, "HYPER_STROBE", "#7f7f7f"}, Case{&dark, "HYPER_STROBE", "#000000"},
                          Case{&floor, "HYPER_STROBE", "#cccccc"}, Case{&square, "HYPER_STROBE", "#ffffff"},
                          Case{&square, "TEASE", "#890000"}, Case{&sine, "Intro", "#1d1d25"}})
        EXPECT_EQ(anim_led_colour(c.mode, 0.0, 0, *c.m, SURFACE), c.colour) << c.mode;
}

TEST(AnimationPreview, QueueEntriesChangeAtTheFirstTickAfterTheirEnd) {
    FxEditorModel model;
    // An empty queue is refused and must not raise the active flag.
    EXPECT_FALSE(start_anim_preview(model, {}, 0.0));
    EXPECT_FALSE(model.flag("anim_preview_active"));

    ASSERT_TRUE(start_anim_preview(model, {{"RAINBOW", 1.0}, {"PULSE_RED", 0.1}}, 100.0));
    struct Tick {
        double now;
        bool running;
        const char* mode;
        double t;
    };
    // A tick exactly on an entry's end, 101.0, already belongs to the next entry, whose own time
    // starts again at 0. The 0.1 second entry still runs at 101.08 and is over at 101.12.
    for (const Tick& k : {Tick{100.0, true, "RAINBOW", 0.0}, Tick{100.96, true, "RAINBOW", 0.96},
                          Tick{101.0, true, "PULSE_RED", 0.0}, Tick{101.04, true, "PULSE_RED", 0.04},
                          Tick{101.08, true, "PULSE_RED", 0.08}, Tick{101.12, false, "", 0.0},
                          Tick{101.16, false, "", 0.0}}) {
        const AnimPreviewFrame f = advance_anim_preview(model, k.now);
        EXPECT_EQ(f.running, k.running) << k.now;
        EXPECT_EQ(f.mode, k.mode) << k.now;
        EXPECT_NEAR(f.t, k.t, 1e-9) << k.now;
    }
    EXPECT_FALSE(model.flag("anim_preview_active"));
    // Finishing leaves the index on the last entry instead of moving past it.
    EXPECT_EQ(model.number("anim_preview_queue_index"), 1.0);
}

}  // namespace
}  // namespace vx::app::fx
