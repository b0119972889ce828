/*
 * Checks how a named animation becomes a flat list of timed steps, how a list of steps becomes a
 * queue, and which event's steps are picked when the wanted event has none. Each test builds its
 * own small JSON library; `expand` runs it against a shared name lookup with GAME_START as the
 * usual event. The expected values fix the order of names, the durations, the cutting of cycles
 * and the size cap.
 */
#include <gtest/gtest.h>

#include <string>

#include "animation_records.hpp"
#include "vx/animation_registry.hpp"
#include "vx/text.hpp"

namespace vx::app {
namespace {

// The catalogue as the application has it: the registry's keys and aliases,
// then the six preset labels.
std::optional<std::string> catalogue(const std::string& name) {
    static const char* presets[] = {"Showroom Default", "Classic Static", "Party Mode",
                                    "Neon Minimal",     "Tease",          "Tease Independent"};
    for (const char* p : presets) {
        const std::string label = std::string("FX: ") + p;
        // Compared without case or outer spaces, but returned in the label's own spelling, so "fx:
        // party mode" gives "FX: Party Mode". The "FX: " prefix is required: plain "Tease" goes on
        // to the registry.
        if (to_upper(label) == to_upper(trim(name))) return label;
    }
    return resolve_animation(name);
}

std::vector<AnimationStep> expand(const json& lib, const std::string& name, double seconds,
                                  const std::string& event = "GAME_START") {
    // The duration is passed as JSON because the function also has to cope with text there; the
    // tests for that call it directly.
    return _expand_animation_step_for_queue(lib, catalogue, name, json(seconds), event);
}

TEST(AnimationSteps, NestedAnimationsUseTheirOwnDurationsAndFallbacks) {
    const json lib = json::parse(R"({
        "A": {"events": {"GAME_START": [{"anim": "B", "duration": 3.0}]}},
        "B": {"events": {"DEFAULT": [{"anim": "RAINBOW", "duration": 1}, {"anim": "PULSE_RED", "duration": 2}]}},
        "Intro": {"events": {"GAME_START": [{"anim": "STOP"}]}},
        "Empty": {"events": {"FE_START": []}}
    })");
    // B has no GAME_START list, so its DEFAULT list is used, and its own times of 1 and 2 seconds
    // replace the 3 seconds given by A.
    EXPECT_EQ(expand(lib, "A", 3.0), (std::vector<AnimationStep>{{"RAINBOW", 1.0}, {"PULSE_RED", 2.0}}));
    // Found by case only; the nested step without a number takes the naming step's time.
    EXPECT_EQ(expand(lib, " intro ", 4.5), (std::vector<AnimationStep>{{"STOP", 4.5}}));
    // No steps for the event or its fallbacks: the animation's own name passes through.
    EXPECT_EQ(expand(lib, "Empty", 1.0), (std::vector<AnimationStep>{{"Empty", 1.0}}));
}

TEST(AnimationSteps, CatalogueNamesWinAndDurationsHaveAFloor) {
    const json lib = json::parse(R"({"Tease": {"events": {"GAME_START": [{"anim": "RAINBOW", "duration": 9}]}}})");
    struct Case {
        std::string name;
        json seconds;
        AnimationStep want;
    } cases[] = {
        {"START", 1.0, {"LAUNCH", 1.0}},
        {"fx: party mode", 2.0, {"FX: Party Mode", 2.0}},
        {"Tease", 1.0, {"TEASE", 1.0}},  // the registry key, not the library record
        {"breath", 0.0, {"PULSE_RED", 0.1}},
        {"FOO", -5.0, {"FOO", 0.1}},
        {"FOO", "x", {"FOO", 0.1}},
    };
    for (const Case& c : cases) {
        const auto got = _expand_animation_step_for_queue(lib, catalogue, c.name, c.seconds, "GAME_START");
        // Stops the test on a wrong count, since reading got[0] from an empty list would be
        // undefined.
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0], c.want) << c.name;
    }
    EXPECT_TRUE(expand(lib, "   ", 1.0).empty());
}

TEST(AnimationSteps, CyclesAreCutOnThePathOnly) {
    const json lib = json::parse(R"({
        "A": {"events": {"GAME_START": [{"anim": "B", "duration": 1}]}},
        "B": {"events": {"GAME_START": [{"anim": "A", "duration": 1}, {"anim": "RAINBOW", "duration": 1}]}},
        "Twice": {"events": {"GAME_START": [{"anim": "C", "duration": 1}, {"anim": "C", "duration": 1}]}},
        "C": {"events": {"GAME_START": [{"anim": "PULSE_BLUE", "duration": 0.5}]}}
    })");
    // Going from B back to A closes a loop, so that step yields nothing and only B's RAINBOW
    // remains.
    EXPECT_EQ(expand(lib, "A", 1.0), (std::vector<AnimationStep>{{"RAINBOW", 1.0}}));
    // C is played twice side by side, not inside itself, so both runs are kept.
    EXPECT_EQ(expand(lib, "Twice", 1.0), (std::vector<AnimationStep>{{"PULSE_BLUE", 0.5}, {"PULSE_BLUE", 0.5}}));
    // The last argument holds the names already on the path; with C in it, expanding C gives
    // nothing.
    EXPECT_TRUE(_expand_animation_step_for_queue(lib, catalogue, "C", json(1.0), "GAME_START", {"C"}).empty());
}

TEST(AnimationSteps, DoublingFanOutStopsAtTheCap) {
    // L0 plays L1 twice, L1 plays L2 twice, ... L29 plays RAINBOW: 2^30 leaves.
    json lib = json::object();
    // Each level doubles the count, so without a cap the expansion would produce over a billion
    // steps.
    for (int i = 0; i < 30; ++i) {
        const std::string next = i == 29 ? "RAINBOW" : "L" + std::to_string(i + 1);
        lib["L" + std::to_string(i)] =
            json{{"events", {{"GAME_START", json::array({{{"anim", next}, {"duration", 1}}, {{"anim", next}, {"duration", 1}}})}}}};
    }
    const auto got = expand(lib, "L0", 1.0);
    EXPECT_EQ(got.size(), MAX_QUEUE_ENTRIES);
    EXPECT_EQ(got.front(), (AnimationStep{"RAINBOW", 1.0}));
    // One L0 already fills the cap, so two of them show that the limit holds for the whole queue
    // and not for each step.
    const json steps = json::array({{{"anim", "L0"}}, {{"anim", "L0"}}});
    EXPECT_EQ(build_animation_queue(lib, catalogue, steps, "GAME_START").size(), MAX_QUEUE_ENTRIES);
}

TEST(AnimationSteps, QueueBuilderSkipsBadStepsAndDefaultsToTwoSeconds) {
    const json steps = json::parse(R"([{"anim": "RAINBOW"}, 5, {"anim": "  "}, {"duration": 1},
                                       {"anim": "STROBE", "duration": "fast"}, {"anim": "IDLE", "duration": 0.01}])");
    // Of six entries three survive: the bare 5, the blank name and the step without a name are
    // skipped. A missing or unreadable duration becomes 2 seconds, and 0.01 is raised to 0.1.
    EXPECT_EQ(build_animation_queue(json::object(), catalogue, steps, "GAME_START"),
              (std::vector<AnimationStep>{{"RAINBOW", 2.0}, {"HYPER_STROBE", 2.0}, {"IDLE", 0.1}}));
}

TEST(AnimationEventSequence, FallbackChains) {
    const json lib = json::parse(R"({
        "Lower": {"events": {"game_start": [{"anim": "X"}]}},
        "Skip": {"events": {"GAME_START": [], "START": [{"anim": "S"}], "DEFAULT": [{"anim": "D"}]}},
        "Quit": {"events": {"END": [{"anim": "E"}], "IDLE": [{"anim": "I"}]}},
        "Other": {"events": {"DEFAULT": [{"anim": "D"}]}},
        "Bad": {"events": [1, 2]}
    })");
    // In these rows an empty event name finds the GAME_START steps, an empty list is passed over
    // like a missing one (Skip goes to START before DEFAULT), GAME_QUIT reaches END, and DEFAULT
    // reaches IDLE. An "events" value that is not an object gives an empty list.
    struct Case {
        const char* name;
        const char* event;
        json want;
    } cases[] = {
        {"Lower", "GAME_START", json::parse(R"([{"anim": "X"}])")},
        {"Lower", "", json::parse(R"([{"anim": "X"}])")},
        {"Skip", "game_start", json::parse(R"([{"anim": "S"}])")},
        {"Quit", "GAME_QUIT", json::parse(R"([{"anim": "E"}])")},
        {"Quit", "DEFAULT", json::parse(R"([{"anim": "I"}])")},
        {"Other", "FE_START", json::parse(R"([{"anim": "D"}])")},
        {"Bad", "GAME_START", json::array()},
        {"Missing", "GAME_START", json::array()},
        {"lower", "GAME_START", json::array()},  // names are exact here
    };
    for (const Case& c : cases) EXPECT_EQ(_animation_event_sequence(lib, c.name, c.event), c.want) << c.name << c.event;
}

}  // namespace
}  // namespace vx::app
