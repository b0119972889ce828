/*
 * Checks how loosely written input is brought to one form before use: the restore delay of a
 * binding, event names, and the keys made from ROM names.
 */
#include <gtest/gtest.h>

#include "cuevane/resolve.hpp"

using namespace vx;
using namespace vx::cuevane;

// Delays are held within 0 to 30000 ms, and numeric text is trimmed and cut to whole milliseconds.
// A null key counts as absent, but an unusable value such as "soon" ends the search without trying
// later keys.
TEST(Resolve, RestoreDelay) {
    const struct {
        const char* binding;
        std::optional<int> ms;
    } cases[] = {
        {R"({"restore_delay_ms": 2000})", 2000},
        {R"({"restore_delay_ms": 45000})", 30000},
        {R"({"restore_delay_ms": -5})", 0},
        {R"({"restore_delay_ms": " 250.7 "})", 250},
        {R"({"restore_delay_ms": "soon", "restore_ms": 100})", std::nullopt},  // the first present key decides
        {R"({"restore_delay_ms": null, "restore_after_ms": 300, "restore_ms": 100})", 300},
        {R"({"restore_ms": 0})", 0},
        {R"({"restore_ms": true})", std::nullopt},
        {R"({"restore": "SYSTEM"})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(restore_delay_ms(json::parse(c.binding)), c.ms) << c.binding;
}

TEST(Resolve, EventNamesAndRomKeys) {
    const std::pair<const char*, const char*> events[] = {
        {" frontend-start ", "FE_START"}, {"screen saver stop", "SCREENSAVER_STOP"}, {"Attract_Start", "SCREENSAVER_START"},
        {"game start", "GAME_START"},     {"my-own event", "MY_OWN_EVENT"},          {"", ""},
    };
    // Unknown names are still trimmed, put in capitals and joined with underscores.
    for (const auto& [in, out] : events) EXPECT_EQ(_normalize_event(in), out) << in;
    EXPECT_TRUE(is_event_type("SPEAK_CONTROLS"));
    EXPECT_FALSE(is_event_type("RAINBOW"));

    EXPECT_EQ(rom_key_of(std::string("PacMan.ZIP ")), "pacman");
    // Each ".zip" is removed, not just the ending.
    EXPECT_EQ(rom_key_of(std::string(" a.zipb.zip")), "ab");
    EXPECT_EQ(rom_key_of(std::nullopt), "");
}
