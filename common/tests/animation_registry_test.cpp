/*
 * Checks how loosely written names turn into animation keys and how keys are listed per scope.
 * Lookup with resolve_animation forgives case and outer blanks, while the listing functions want
 * their argument spelled exactly.
 */
#include <gtest/gtest.h>

#include "vx/animation_registry.hpp"

using namespace vx;

// Outer blanks go, inner ones count: "all off" is an alias, but with two blanks between the words
// it matches nothing.
TEST(AnimationRegistry, ResolvesKeysAndAliasesTrimmedAndUpperCased) {
    const struct {
        const char* name;
        const char* key;  // nullptr: nothing
    } cases[] = {
        {"  breath ", "PULSE_RED"}, {"fade", "PULSE_BLUE"}, {"all off", "ALL_OFF"}, {"all  off", nullptr},
        {"tease_2", "TEASE_INDEPENDENT"}, {"TEASE2", "TEASE_INDEPENDENT"}, {"demo_mode", "DEMOMODE"},
        {"LED_TEST", nullptr}, {"", nullptr}, {"   ", nullptr}, {"start", "LAUNCH"}, {"GAME_OVER", "STOP"},
        {"attract", "IDLE"}, {"strobe", "HYPER_STROBE"}, {"off", "ALL_OFF"}, {"rainbow", "RAINBOW"},
    };
    for (const auto& c : cases) {
        const auto r = resolve_animation(c.name);
        if (c.key) {
            ASSERT_TRUE(r.has_value()) << c.name;
            EXPECT_EQ(*r, c.key) << c.name;
        } else {
            EXPECT_FALSE(r.has_value()) << c.name;
        }
    }
}

TEST(AnimationRegistry, ListsScopesInTableOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(list_supported("lumora"), (V{"RAINBOW", "PULSE_RED", "PULSE_BLUE", "PULSE_GREEN", "HYPER_STROBE", "PLASMA"}));
    EXPECT_EQ(list_supported("vyra_emulator"), (V{"LAUNCH", "PAUSE", "STOP", "IDLE"}));
    EXPECT_EQ(list_supported("vexilon_preview"),
              (V{"RAINBOW", "PULSE_RED", "PULSE_BLUE", "PULSE_GREEN", "HYPER_STROBE", "TEASE", "TEASE_INDEPENDENT",
                 "ALL_OFF", "DEMOMODE", "BAZERK"}));
    EXPECT_TRUE(list_supported("LUMORA").empty());
    // Without a scope, a key shared by several scopes is listed once: 6 from lumora, 5 more from
    // vexilon_preview and 4 from vyra_emulator make 15.
    EXPECT_EQ(list_supported().size(), 15u);
    EXPECT_EQ(list_supported().front(), "RAINBOW");
    EXPECT_EQ(list_supported().back(), "IDLE");
    EXPECT_EQ(list_aliases("ALL_OFF"), (V{"ALL_OFF", "ALL OFF", "OFF"}));
    EXPECT_TRUE(list_aliases("rainbow").empty());
    // BREATH resolves to PULSE_RED but is an alias, and aliases are listed by key.
    EXPECT_TRUE(list_aliases("BREATH").empty());
}
