/*
 * Checks the arithmetic behind the effects: wave levels, colour scaling, the audio drive, the wave
 * table, the scrolling text and the thumbnail curve. The level function takes phase from time,
 * rate, position and stagger, shapes it by wave and curve, and lifts it to the bias. Noise is the
 * one wave with shared state, so its test seeds the generator before comparing values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modulation.hpp"

namespace vx::app::fx {
namespace {

TEST(Modulation, LevelsOfTheWaves) {
    struct Case {
        const char* wave;
        const char* curve;
        double phase, width, bias, intensity, want;
    };
    // A sine level is half of sin + 1 after the phase is scaled by 0.5 / width: 0.325 * 0.5 / 0.65
    // = 0.25, the peak. The square is 1 while the phase is below the width and the bias after it.
    // Ease-In squares the level, 0.5 to 0.25. The last row shows a width of 0.99 acting as 0.95.
    const Case cases[] = {
        {"Sine", "Linear", 0.0, 0.5, 0.0, 1.0, 0.5},
        {"Sine", "Linear", 0.25, 0.5, 0.0, 1.0, 1.0},
        {"Sine", "Linear", 0.75, 0.5, 0.0, 1.0, 0.0},
        {"Sine", "Linear", 0.325, 0.65, 0.0, 1.0, 1.0},  // the peak moves with the width
        {"Square", "Linear", 0.5, 0.78, 0.24, 1.0, 1.0},
        {"Square", "Linear", 0.9, 0.78, 0.24, 1.0, 0.24},
        {"Sawtooth", "Linear", 0.25, 0.5, 0.0, 1.0, 0.25},
        {"Triangle", "Linear", 0.25, 0.5, 0.0, 1.0, 0.5},
        {"Sine", "Ease-In", 0.0, 0.5, 0.0, 1.0, 0.25},
        {"Sine", "ease-in", 0.0, 0.5, 0.0, 1.0, 0.5},  // a curve name written otherwise stays unshaped
        {"Sine", "Bounce", 0.25, 0.5, 0.0, 1.0, 0.0},
        {"Sine", "Linear", 0.75, 0.5, 0.2, 1.0, 0.2},  // the bias is the floor
        {"Sine", "Linear", 0.0, 0.5, 0.0, 2.0, 1.0},   // intensity saturates before the bias
        {"noise", "Linear", 0.25, 0.5, 0.0, 1.0, 1.0}, // names compare exactly: a sine
        {"Sine", "Linear", 0.325, 0.99, 0.0, 1.0, 0.5 * (std::sin(2 * M_PI * 0.5 * 0.325 / 0.95) + 1)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(_fx_editor_modulation_value(c.phase, 0, 1.0, c.intensity, 0.0, c.curve, c.wave, c.width, c.bias),
                    c.want, 1e-9)
            << c.wave << " " << c.curve << " at " << c.phase;
    // Floored phase: a negative time lands where its positive twin does.
    EXPECT_NEAR(_fx_editor_modulation_value(-0.75), _fx_editor_modulation_value(0.25), 1e-12);
    // Stagger: position 1 is a quarter cycle further along.
    EXPECT_NEAR(_fx_editor_modulation_value(0.0, 1, 1.0, 1.0, 0.25), _fx_editor_modulation_value(0.25), 1e-12);
    // Bias 0.95 acts as 0.9.
    EXPECT_NEAR(_fx_editor_modulation_value(0.75, 0, 1, 1, 0, "Linear", "Sine", 0.5, 0.95), 0.9, 1e-12);
}

TEST(Modulation, NoiseIsSeedable) {
    seed_noise(7);
    const double a = _fx_editor_modulation_value(0.1, 0, 1, 1, 0, "Linear", "Noise");
    const double b = _fx_editor_modulation_value(0.1, 0, 1, 1, 0, "Linear", "Noise");
    // Seeding again restarts the sequence, so the first draw repeats even though two values were
    // taken in between.
    seed_noise(7);
    EXPECT_EQ(_fx_editor_modulation_value(0.1, 0, 1, 1, 0, "Linear", "Noise"), a);
    EXPECT_NE(a, b);
    EXPECT_GE(a, 0.0);
    EXPECT_LT(a, 1.0);
}

TEST(Modulation, ColourScaling) {
    // 255 * 0.5 = 127.5 is cut to 127, which is 7f, not rounded up.
    EXPECT_EQ(_fx_editor_apply_modulation("#FF8000", 0.5), "#7f4000");
    EXPECT_EQ(_fx_editor_apply_modulation("#FF8000", 1.5), "#ffc000");
    // Anything but # and six hex digits is returned as it came, including its letter case.
    EXPECT_EQ(_fx_editor_apply_modulation("red", 0.5), "red");
    EXPECT_EQ(_fx_editor_apply_modulation("#FFF", 0.5), "#FFF");
    EXPECT_EQ(_fx_editor_apply_modulation("#GG0000", 0.5), "#GG0000");
    EXPECT_EQ(_fx_editor_apply_modulation("#FF0000", -1.0), "#000000");
}

TEST(Modulation, AudioDriveLevel) {
    // Silence still gives 0.18, so the lights do not go dark, and the fourth argument scales that
    // floor too: 0.18 * 0.5 = 0.09.
    EXPECT_NEAR(_fx_editor_audio_drive_level(0.0, 0.0, 0.0), 0.18, 1e-12);
    EXPECT_NEAR(_fx_editor_audio_drive_level(0.0, 0.0, 0.0, 0.5), 0.09, 1e-12);
    EXPECT_NEAR(_fx_editor_audio_drive_level(0.25, 0.0, 0.0, 1.0, "Bass"), 0.7745, 1e-12);
    EXPECT_NEAR(_fx_editor_audio_drive_level(0.25, 0.0, 0.0, 1.0, " bass "), 0.7745, 1e-12);
    EXPECT_NEAR(_fx_editor_audio_drive_level(0.9, 0.0, 0.0, 1.0, "Full Range"), 1.0, 1e-12);
    EXPECT_NEAR(_fx_editor_audio_drive_level(0.0, 0.0, 0.0, 1.0, "Treble"), 0.18, 1e-12);
    // A value that is no number gives 0.0, below the floor for silence, even if the other bands
    // are readable.
    EXPECT_EQ(_fx_editor_audio_drive_level("loud", 0.0, 0.0), 0.0);
    EXPECT_EQ(_fx_editor_audio_drive_level(0.5, json(), 0.0), 0.0);
}

TEST(Modulation, WaveTableAndDefaults) {
    ASSERT_EQ(wave_types().size(), 5u);
    EXPECT_STREQ(wave_types()[1].character, "Hollow, \"woody,\" and buzzy.");
    EXPECT_EQ(wave_description(wave_types()[0]),
              "Pure, smooth, and mellow. - Low-frequency hums, soft bubbles, or gentle UI \"pings.\"");
    using P = std::pair<double, double>;
    EXPECT_EQ(_fx_editor_wave_defaults("Square"), P(0.78, 0.24));
    // Names are trimmed and matched ignoring case here, unlike in the level function, where
    // "noise" is drawn as a sine.
    EXPECT_EQ(_fx_editor_wave_defaults(" noise "), P(0.78, 0.26));
    EXPECT_EQ(_fx_editor_wave_defaults(""), P(0.65, 0.2));
    EXPECT_EQ(_fx_editor_wave_defaults("Wobble"), P(0.65, 0.2));
}

TEST(Modulation, MarqueeScrollsLongTexts) {
    const std::string sixty(60, 'x');
    std::string text = sixty;
    text[0] = 'A';
    MarqueeStep s{"", 0};
    // 60 characters and a gap of 4 make a cycle of 64. The offset is returned as a running count
    // of 64 and is wrapped only when the text is cut out.
    for (int i = 0; i < 64; ++i) s = marquee_step(text, 0, s.offset);
    EXPECT_EQ(s.shown.size(), 48u);
    EXPECT_EQ(s.offset, 64);
    EXPECT_EQ(marquee_step(text, 0, 64).shown[0], 'A');  // 64 steps bring the text round again
    EXPECT_EQ(marquee_step(text, 0, 1).shown[0], 'x');
    EXPECT_EQ(marquee_step("short", 0, 9).shown, "short");
    EXPECT_EQ(marquee_step("short", 0, 9).offset, 0);
    EXPECT_EQ(marquee_step(text, 70, 0).shown.size(), 24u);  // at least 24 characters
}

TEST(Modulation, ThumbnailPoints) {
    const auto pts = wave_thumbnail_points("Square", 0.5, 0.0, 0, 0);
    ASSERT_EQ(pts.size(), 245u);  // 8..252 on the 260 px default
    EXPECT_EQ(pts.front(), std::make_pair(8, 12));
    // Point 200 of 0..244 is at t = 0.82, past the width of 0.5, so the square is low there.
    EXPECT_EQ(pts[200].second, 98);  // the low half of the duty cycle
    EXPECT_EQ(pts.back().second, 12);  // t = 1 is phase 0 again
}

}  // namespace
}  // namespace vx::app::fx
