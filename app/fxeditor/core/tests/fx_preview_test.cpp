/*
 * Checks the deck preview in three stages: where the lights sit, what colour each has at a given
 * tick, and how sequences and events map to frames. A tick bundles mode, effect settings, time and
 * an optional audio frame, and the colour tests change one tick step by step, so each expectation
 * depends on the assignments before it.
 */
#include <gtest/gtest.h>

#include "fx_preview.hpp"

namespace vx::app::fx {
namespace {

TEST(FxPreview, FallbackDeckLayout) {
    // Six action keys for each player, four admin keys and the trackball make the 17 lights
    // expected below. A width of 0 must lay out like 600.
    auto six = [](int) { return 6; };
    for (const auto& [w, admin_x, p2_x] : {std::tuple<int, int, int>{0, 262, 470}, {600, 262, 470}, {1000, 420, 786}}) {
        const PreviewLayout l = preview_layout({}, w, six);
        ASSERT_EQ(l.groups.size(), 3u);
        EXPECT_EQ(l.groups[0].left, 24);
        EXPECT_EQ(l.groups[1].left, admin_x) << w;
        EXPECT_EQ(l.groups[2].left, p2_x) << w;
        EXPECT_EQ(l.groups[0].columns, 5);
        EXPECT_EQ(l.groups[1].keys, (std::vector<std::string>{"P1_START", "P2_START", "REWIND", "MENU"}));
        ASSERT_EQ(l.leds.size(), 17u);
        EXPECT_EQ(l.leds.back().key, "TRACKBALL");
        EXPECT_EQ(l.leds.back().cy, 122);
        EXPECT_EQ(l.leds.back().radius, 26);
    }
    const PreviewLayout l = preview_layout({}, 600, six);
    // Five columns fill the first row with indices 0 to 4, so index 5 starts the next one at the
    // left edge again.
    EXPECT_EQ(l.leds[5].key, "P1_Z");  // second row of player 1
    EXPECT_EQ(l.leds[5].cy, 92);
    EXPECT_EQ(l.leds[5].cx, 24 + 12);
    // Two action keys still make a three-column group; configured counts come first.
    const PreviewLayout two = preview_layout({"P1_A", "P1_R1", "P1_B"}, 600, [](int) { return 1; });
    EXPECT_EQ(two.groups[0].columns, 3);
    // The keys come out in deck order and not as configured, and no trackball is drawn because
    // none was listed.
    EXPECT_EQ(two.groups[0].keys, (std::vector<std::string>{"P1_A", "P1_B", "P1_R1"}));
    EXPECT_FALSE(two.trackball);
}

TEST(FxPreview, TickColours) {
    PreviewTick tick;
    tick.effects.width = 0.5;
    tick.effects.wave_type = "Sawtooth";  // level 0.5 at phase 0.5 (elapsed 0.5, position 0)
    tick.elapsed = 0.5;
    tick.mode = "audio";
    json frame = {{"bass", 0.25}, {"mid", 0.0}, {"treble", 0.0}, {"brightness", 1.0}};
    tick.frame = &frame;
    EXPECT_EQ(preview_led_colour(tick, 0, {"#FF0000"}, {"#FF0000"}, "Bass"), "#980000");
    // Unassigned: tinted by the bands (bass to blue) before the drive.
    frame = {{"bass", 1.0}, {"mid", 0.0}, {"treble", 0.0}};
    EXPECT_EQ(preview_led_colour(tick, 0, {"#FFFFFF"}, {"#FFFFFF"}, ""), "#1e1eff");
    // "Sine" follows the level only.
    EXPECT_EQ(preview_led_colour(tick, 0, {"#FFFFFF"}, {"#FFFFFF"}, "sine"),
              _fx_editor_apply_modulation(_fx_editor_apply_modulation("#FFFFFF", 0.5), 0.5));
    // Assigned Random with a sequence: five slot changes a second.
    tick.mode = "assigned_random";
    const std::vector<std::string> slots = {"#000001", "#000002", "#000003", "#000004"};
    // A square wave stays at full level in the first part of its cycle, so the slot colours come
    // through unscaled and can be compared directly.
    tick.effects.wave_type = "Square";
    tick.effects.bias = 0.0;
    tick.elapsed = 0.0;
    EXPECT_EQ(preview_led_colour(tick, 0, slots, slots, ""), "#000001");
    tick.elapsed = 0.2;
    // 0.2 seconds at five changes a second is one step, from the first slot to the second.
    EXPECT_EQ(preview_led_colour(tick, 0, slots, slots, ""), "#000002");
    // Without a sequence: the slot moves with the rate, the level with the wall clock.
    tick.frame = nullptr;
    tick.elapsed = 1.0;
    tick.epoch = 0.0;
    EXPECT_EQ(preview_led_colour(tick, 0, slots, slots, ""), "#000002");
}

TEST(FxPreview, SequencesAndBakedFrames) {
    const json seq = {{"meta", {{"frame_time", 0}}},
                      {"entrance", {{"frames", {{{"t", 0}}}}}},
                      {"main", {{"frames", {{{"t", 1}}, {{"t", 2}}}}}},
                      {"exit", {{"frames", json::array()}}}};
    // One entrance frame, two main frames and an empty exit add up to three.
    EXPECT_EQ(sequence_frames(seq).size(), 3u);
    // A frame time of 0 would never advance playback, so the default of 0.05 applies.
    EXPECT_EQ(sequence_frame_time(seq), 0.05);
    EXPECT_EQ(baked_phase_for_event(" fe_quit "), "exit");
    // Events that neither start nor quit fall into the main phase.
    EXPECT_EQ(baked_phase_for_event("LIST_CHANGE"), "main");
    EXPECT_EQ(baked_phase_for_event("GAME_START"), "entrance");
    EXPECT_EQ(baked_frame_colour({{"bass", 1.0}, {"mid", 0.0}, {"treble", 0.0}, {"brightness", 1.0}}), "#0000ff");
    EXPECT_EQ(preview_mode_key(nullptr), "audio");
    const std::string text = " Assigned Cycle ";
    EXPECT_EQ(preview_mode_key(&text), "assigned_cycle");
}

}  // namespace
}  // namespace vx::app::fx
