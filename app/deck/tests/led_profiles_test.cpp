/*
 * Checks how LED profile text becomes per-button records and how a profile is written back to
 * disk. Parsing and applying are separate steps: `parse_led_profile` yields either a complete
 * profile or an error, and only a parsed profile is handed to `apply_led_profile`, which changes
 * the state in place and returns a count. The file tests work in a temporary directory, so no real
 * settings are touched.
 */
#include <gtest/gtest.h>

#include "led_profiles.hpp"
#include "led_state.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using profiles::apply_led_profile;
using profiles::parse_led_profile;

json two_leds() { return led::initial_led_state({"P1_A", "P1_B"}); }

TEST(LedProfileRead, TheBareFormAndTheLedsFormLoadAlikeAndMissingFieldsTakeTheirDefaults) {
    for (const char* text : {R"({"P1_A": {"primary": [255, 0, 0]}})", R"({"leds": {"P1_A": {"primary": [255, 0, 0]}}})"}) {
        json state = two_leds();
        const auto read = parse_led_profile(text);
        // Must be an ASSERT: the next line dereferences the profile, which is empty after a failed
        // parse.
        ASSERT_TRUE(read.profile) << read.error;
        EXPECT_EQ(apply_led_profile(state, *read.profile), 1);
        const json& r = state["P1_A"];
        // With no `colors` in the text, the primary fills slot 0 and the other three slots are
        // black.
        EXPECT_EQ(r["colors"], json::parse("[[255,0,0],[0,0,0],[0,0,0],[0,0,0]]"));
        EXPECT_EQ(r["primary"], json::parse("[255,0,0]"));
        EXPECT_EQ(r["secondary"], json::parse("[0,0,0]"));
        EXPECT_EQ(r["pulse"], false);
        EXPECT_EQ(r["speed"], 1.0);
        EXPECT_EQ(r["phase"], 0.0);
        EXPECT_EQ(r["fx"], json::parse("[null,null,null,null]"));
        // The record keeps its own field order; P1_B is untouched.
        EXPECT_EQ(r.begin().key(), "primary");
        EXPECT_EQ(state["P1_B"], led::default_led_record("P1_B"));
    }
}

TEST(LedProfileRead, SlotListsKeepTheirLengthAndOneSlotTakesTheSecondaryFromTheFile) {
    json state = two_leds();
    const auto read = parse_led_profile(R"({"leds": {
        "P1_A": {"colors": [[1,2,3],[4,5,6],[7,8,9],[10,11,12],[13,14,15],[16,17,18]]},
        "P1_B": {"colors": [[9,9,9]], "secondary": [1,1,1]},
        "NOT_AN_LED": {"primary": [1,2,3]}}})");
    ASSERT_TRUE(read.profile) << read.error;
    // Three names are in the file but the count is 2: a name the state doesn't hold is skipped,
    // not added.
    EXPECT_EQ(apply_led_profile(state, *read.profile), 2);
    EXPECT_EQ(state["P1_A"]["colors"].size(), 6u);
    // With two or more slots the secondary follows slot 1, here [4,5,6].
    EXPECT_EQ(state["P1_A"]["secondary"], json::parse("[4,5,6]"));
    EXPECT_EQ(state["P1_B"]["colors"], json::parse("[[9,9,9]]"));
    EXPECT_EQ(state["P1_B"]["primary"], json::parse("[9,9,9]"));
    // A single slot leaves no slot 1 to copy, so the file's own `secondary` is used.
    EXPECT_EQ(state["P1_B"]["secondary"], json::parse("[1,1,1]"));
    EXPECT_FALSE(state.contains("NOT_AN_LED"));
}

TEST(LedProfileRead, AnyUnreadableRecordFailsTheWholeFileBeforeAnythingIsTaken) {
    // The first three fail on overall shape. The rest put a good P1_A before a bad P1_B, so a
    // parser that kept the readable part would be caught.
    const char* bad[] = {
        "not json",
        "[1, 2]",
        R"({"leds": [1]})",
        R"({"P1_A": {"primary": [1,2,3]}, "P1_B": 7})",
        R"({"P1_A": {"primary": [1,2,3]}, "P1_B": {"colors": [[1,2]]}})",
        R"({"P1_A": {"primary": [1,2,3]}, "P1_B": {"primary": ["a", 0, 0]}})",
        R"({"P1_A": {"primary": [1,2,3]}, "P1_B": {"speed": "fast"}})",
        R"({"P1_A": {"primary": [1,2,3]}, "P1_B": {"phase": true}})",
    };
    for (const char* text : bad) {
        const auto read = parse_led_profile(text);
        EXPECT_FALSE(read.profile) << text;
        EXPECT_FALSE(read.error.empty()) << text;
    }
}

TEST(LedProfileFile, TheDefaultProfileHoldsSixFieldsInOrderIndentedByFour) {
    testing::TempDir dir;
    const auto path = dir / "profiles" / "default.json";
    // Nothing here creates the `profiles` folder, so the write has to.
    profiles::write_led_profile(path, profiles::default_led_profile({"P1_A", "MENU"}));
    const std::string text = testing::read_text(path);
    // The 40 characters end six spaces into the third level's twelve-space indent.
    EXPECT_EQ(text.substr(0, 40), "{\n    \"leds\": {\n        \"P1_A\": {\n      ");
    EXPECT_NE(text.find("\"colors\": [\n                [\n                    255,"), std::string::npos);
    const json back = json::parse(text);
    std::vector<std::string> keys;
    for (const auto& [k, v] : back["leds"]["MENU"].items()) keys.push_back(k);
    // This order isn't alphabetical, so it also relies on `json` keeping insertion order; `phase`
    // isn't written.
    EXPECT_EQ(keys, (std::vector<std::string>{"primary", "secondary", "colors", "fx", "pulse", "speed"}));
    EXPECT_EQ(back["leds"]["MENU"]["primary"], json::parse("[0,140,255]"));

    const auto cfg = dir / "last_profile.cfg";
    EXPECT_TRUE(profiles::update_last_profile_path(cfg, path));
    EXPECT_EQ(testing::read_text(cfg), path.string());
    // Padding and a trailing newline, as a hand edit might leave, must be trimmed from the path.
    testing::write_text(cfg, "  " + path.string() + "\n");
    EXPECT_EQ(profiles::read_last_profile_path(cfg), path);
    EXPECT_FALSE(profiles::read_last_profile_path(dir / "missing.cfg"));
}

}  // namespace
}  // namespace vx::app
