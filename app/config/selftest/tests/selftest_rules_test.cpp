/*
 * Checks the self-test's plain rules by value, with no window, timer or file: button colours, the
 * cut of a sound analysis, the reading of a step's answer, the texts of a run and the recognition
 * of test names. The tests share no state and can run in any order. The expected texts are
 * compared whole, so a changed separator or rounding fails here.
 */
#include <gtest/gtest.h>

#include "selftest_rules.hpp"

namespace vx::app::selftest {
namespace {

using vx::Rgb;

TEST(SelfTestRules, ColourSlotsOfTheFirstTwoButtons) {
    const auto zero = color_slots_for_button(0);
    EXPECT_EQ(zero[0], (Rgb{255, 12, 12}));
    EXPECT_EQ(zero[1], (Rgb{250, 255, 50}));
    EXPECT_EQ(zero[2], (Rgb{12, 255, 22}));
    EXPECT_EQ(zero[3], (Rgb{43, 206, 216}));
    // Against button 0 each slot moves in one channel only: green 12 to 191, red 250 to 100, blue
    // 22 to 201, green 206 to 78.
    const auto one = color_slots_for_button(1);
    EXPECT_EQ(one[0], (Rgb{255, 191, 12}));
    EXPECT_EQ(one[1], (Rgb{100, 255, 50}));
    EXPECT_EQ(one[2], (Rgb{12, 255, 201}));
    EXPECT_EQ(one[3], (Rgb{43, 78, 216}));
    // The hue wraps: button 9 starts past one full turn and still gives four distinct colours.
    const auto nine = color_slots_for_button(9);
    EXPECT_NE(nine[0], nine[1]);
    EXPECT_NE(nine[0], zero[0]);
}

TEST(SelfTestRules, TrimKeepsTheWindowAndShiftsItsMarks) {
    json a = {{"rms", json::array()}, {"bass", json::array()}, {"mid", json::array()}, {"treble", json::array()},
              {"onsets", {10, 20, 90}}, {"beats", {14, 15, 84, 85}}, {"sample_rate", 22050}};
    // Each frame's value is its own index, so the first and last values kept name the window: 15
    // to 84 of 100 frames by default.
    for (int i = 0; i < 100; ++i)
        for (const char* k : {"rms", "bass", "mid", "treble"}) a[k].push_back(i);
    const json t = trim_analysis(a);
    ASSERT_EQ(t["rms"].size(), 70u);
    EXPECT_EQ(t["rms"].front(), 15);
    EXPECT_EQ(t["rms"].back(), 84);
    EXPECT_EQ(t["treble"].front(), 15);
    // Marks move back by the 15 frames cut off: 20 becomes 5, while 10 and 90 lie outside and are
    // dropped.
    EXPECT_EQ(t["onsets"], json({5}));
    // The window includes its start but not its end: 15 becomes 0 and 84 becomes 69, while 14 and
    // 85 go.
    EXPECT_EQ(t["beats"], json({0, 69}));
    EXPECT_EQ(t["sample_rate"], 22050);
    EXPECT_EQ(a["rms"].size(), 100u) << "the input is left as it was";
}

TEST(SelfTestRules, TrimEdges) {
    // An array in place of an object gives an empty object; an object whose rms is empty comes
    // back unchanged, marks included.
    EXPECT_EQ(trim_analysis(json::array({1, 2})), json::object());
    const json empty = {{"rms", json::array()}, {"onsets", {3}}};
    EXPECT_EQ(trim_analysis(empty), empty);
    // An end not above the start still keeps one frame; fractions outside 0..1 are clamped.
    json a = {{"rms", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    // Of ten frames the start is 5 and the end 2; the end is raised to 6, so frame 5 alone stays.
    EXPECT_EQ(trim_analysis(a, 0.5, 0.2)["rms"], json({5}));
    EXPECT_EQ(trim_analysis(a, -1.0, 2.0)["rms"].size(), 10u);
    // A start of 1.0 would point past the last frame, so it is held at index 9.
    EXPECT_EQ(trim_analysis(a, 1.0, 1.0)["rms"], json({9}));
}

TEST(SelfTestRules, StepOutcomeAndPause) {
    struct Case {
        json result;
        std::string detail;
        int delay;
    };
    // A fraction is cut (250.9 gives 250) and numeric text is read as a number; other text or no
    // value gives 900. The 5 stays 5 here, because the floor of 20 is applied later, by
    // next_wait_ms.
    const Case cases[] = {
        {nullptr, "", 900},
        {"games=3", "games=3", 900},
        {{{"detail", "hold"}, {"delay_ms", 30000}}, "hold", 30000},
        {{{"delay_ms", 5}}, "", 5},
        {{{"delay_ms", 250.9}}, "", 250},
        {{{"delay_ms", "x"}}, "", 900},
        {{{"delay_ms", "120"}}, "", 120},
        {{{"detail", nullptr}}, "", 900},
    };
    for (const Case& c : cases) {
        const StepOutcome o = step_outcome(c.result);
        EXPECT_EQ(o.detail, c.detail) << c.result.dump();
        EXPECT_EQ(o.delay_ms, c.delay) << c.result.dump();
    }
    EXPECT_EQ(next_wait_ms(5), 20);
    EXPECT_EQ(next_wait_ms(-3), 20);
    EXPECT_EQ(next_wait_ms(900), 900);
}

TEST(SelfTestRules, Texts) {
    const StepResult pass{"Vexilon Tab", true, "games=3"};
    const StepResult bare{"Return To Vexilon", true, ""};
    const StepResult failed{"FX Editor Tab", false, "SmokeTest.mp3 not found in assets folder"};
    EXPECT_EQ(step_line(0, 9, pass), "DEV SMOKE 1/9 PASS: Vexilon Tab | games=3");
    // An empty detail drops its separator in the overlay line, while console_line below keeps it.
    EXPECT_EQ(step_line(8, 9, bare), "DEV SMOKE 9/9 PASS: Return To Vexilon");
    EXPECT_EQ(step_line(1, 9, failed), "DEV SMOKE 2/9 FAIL: FX Editor Tab | SmokeTest.mp3 not found in assets folder");
    EXPECT_EQ(done_line({pass, failed}, 66.04), "DEV SMOKE DONE: 1/2 passed in 66.0s");
    // A negative duration is shown as 0.0, and a run without results still gives a line.
    EXPECT_EQ(done_line({}, -1.0), "DEV SMOKE DONE: 0/0 passed in 0.0s");
    EXPECT_EQ(console_line(bare), "PASS | Return To Vexilon | ");
    EXPECT_EQ(report_text({pass, failed}, {}),
              "Dev Smoke Report\n" + std::string(70, '=') + "\nPASS | Vexilon Tab | games=3\n" +
                  "FAIL | FX Editor Tab | SmokeTest.mp3 not found in assets folder\n");
    EXPECT_EQ(report_text({pass}, {"Vexilon filter 'x' -> 2 rows"}),
              "Dev Smoke Report\n" + std::string(70, '=') + "\nPASS | Vexilon Tab | games=3\n\nDetails\n" +
                  std::string(70, '-') + "\nVexilon filter 'x' -> 2 rows\n");
}

TEST(SelfTestRules, TestValues) {
    // Case, blanks, underscores and hyphens do not count and more text may follow, but "smoke"
    // must come before "test".
    for (const char* yes : {"smoketest", "Smoke Test", "smoke_test.json", "SmokeTest_Start", "Smoke-Test Deluxe"})
        EXPECT_TRUE(is_test_value(yes)) << yes;
    for (const char* no : {"", "smoke", "test smoke"}) EXPECT_FALSE(is_test_value(no)) << no;
    const json v = {{"a", {1, 2}}};
    json c = clone(v);
    c["a"].push_back(3);
    EXPECT_EQ(v["a"].size(), 2u);
}

}  // namespace
}  // namespace vx::app::selftest
