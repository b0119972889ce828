/*
 * Checks the tables that map button names to LED indexes, in the two copies the program holds: the
 * service's in vx and the desktop's in desktop_pinmap. A written profile name is normalised to
 * STANDARD17, DEV20 or DEV32, which selects a table; the table is then searched by name for an
 * index, or by index for the names that share it. The copies differ in how normalising treats an
 * unknown name and in where DEV20 puts the shoulder buttons, and the tests hold both differences
 * in place.
 */
#include <gtest/gtest.h>

#include <set>

#include "vx/pinmap.hpp"

using namespace vx;

// Case and outer blanks are ignored, but a blank inside a name counts: "dev board 32" is known
// while "DEV 32" is not, although DEV32 is.
TEST(PinMap, WrittenNamesSelectProfiles) {
    const struct {
        const char* written;
        const char* service;  // nullptr: unknown to the service
    } cases[] = {
        {"std", "STANDARD17"},     {"  17 ", "STANDARD17"},   {"Default", "STANDARD17"}, {"standard17", "STANDARD17"},
        {"dev_board_20", "DEV20"}, {"DevBoard", "DEV20"},     {"dev", "DEV20"},          {"dev board", "DEV20"},
        {"dev board 32", "DEV32"}, {"32", "DEV32"},           {"DEV 32", nullptr},       {"DEV64", nullptr},
        {"", nullptr},             {"   ", nullptr},
    };
    for (const auto& c : cases) {
        const auto svc = _normalize_pinmap_name(c.written);
        // Only the service's normaliser reports an unknown name, as nullopt; the other three calls
        // fall back to STANDARD17.
        const std::string expected = c.service ? c.service : "STANDARD17";
        if (c.service)
            EXPECT_EQ(svc, std::optional<std::string>(c.service)) << c.written;
        else
            EXPECT_FALSE(svc.has_value()) << c.written;
        EXPECT_EQ(desktop_pinmap::_normalize_pinmap_name(c.written), expected) << c.written;
        EXPECT_EQ(_pin_map_for_profile(c.written).name, expected) << c.written;
        EXPECT_EQ(desktop_pinmap::_pin_map_for_profile(c.written).name, expected) << c.written;
    }
    // Adding or dropping an alias changes this count even if no case above uses it.
    EXPECT_EQ(PINMAP_ALIASES().size(), 14u);
}

TEST(PinMap, ServiceProfilesGiveTablesAndMinimumCounts) {
    // An unknown name gets the standard table. Its highest index is 16, for TRACKBALL, hence a
    // minimum of 17 LEDs.
    const auto std17 = _pin_map_for_profile("nonsense");
    EXPECT_EQ(std17.map, _standard17_pin_map());
    const auto standard = _standard17_pin_map();
    EXPECT_EQ(std17.min_leds, 17);
    EXPECT_EQ(_pin_map_for_profile("dev").min_leds, 20);
    EXPECT_EQ(_pin_map_for_profile("DEV32").min_leds, 32);

    const auto dev20 = _pin_map_for_profile("DEV20").map;
    const auto dev32 = _pin_map_for_profile("DEV32").map;
    const struct {
        // Points into the named copies above, which therefore have to outlive the loop.
        const PinMap* map;
        const char* name;
        std::optional<int> index;
    } lookups[] = {
        {&standard, "p2_start", 15}, {&standard, " P1_A ", 0}, {&standard, "TRACKBALL", 16},
        {&standard, "P1_R1", std::nullopt}, {&dev20, "TRACKBALL", std::nullopt}, {&dev20, "COIN", std::nullopt},
        {&dev20, "P1_R1", 6}, {&dev20, "P2_R2", 10}, {&dev20, "P2_START", 19}, {&dev32, "P2_COIN", 16},
        {&dev32, "TRACKBALL", 17}, {&dev32, "ADMIN4", 17}, {&dev32, "P4_Z", 31}, {&dev32, "P2_L2", 11},
    };
    for (const auto& l : lookups) EXPECT_EQ(pin_map_lookup(*l.map, l.name), l.index) << l.name;

    // A caller may change its copy without touching the next one.
    auto mine = _pin_map_for_profile("STANDARD17");
    // If the function handed out shared storage, this clear would leave the next caller with 0
    // entries in place of 17.
    mine.map.clear();
    EXPECT_EQ(_pin_map_for_profile("STANDARD17").map.size(), 17u);
}

// The largest profile that fits the count wins: 19 stays STANDARD17, 20 gives DEV20, 31 is still
// DEV20 and 32 gives DEV32. A count below 17 also gets STANDARD17, as nothing smaller exists.
TEST(PinMap, LedCountChoosesProfile) {
    const std::pair<int, const char*> cases[] = {{1, "STANDARD17"}, {19, "STANDARD17"}, {20, "DEV20"},
                                                 {31, "DEV20"},     {32, "DEV32"},      {40, "DEV32"}};
    for (const auto& [count, name] : cases) EXPECT_EQ(pinmap_name_for_led_count(count), name) << count;
    // An empty table still asks for one LED, not zero.
    EXPECT_EQ(pin_map_min_count({}), 1);
}

TEST(PinMap, SharedLedsDifferBetweenServiceAndDesktopDev20) {
    using S = std::set<std::string>;
    // Returned as a set, so these checks do not depend on table order.
    auto names = [](const PinMap& m, int i) {
        const auto v = pin_map_names_sharing(m, i);
        return S(v.begin(), v.end());
    };
    const auto svc = _dev20_pin_map();
    const auto desk = desktop_pinmap::_dev20_pin_map();
    EXPECT_EQ(names(svc, 6), (S{"P1_C", "P1_R1"}));
    EXPECT_EQ(names(svc, 2), (S{"P1_Z", "P1_R2"}));
    EXPECT_EQ(names(desk, 6), (S{"P1_C", "P1_R2"}));
    EXPECT_EQ(names(desk, 2), (S{"P1_Z", "P1_R1"}));
    EXPECT_EQ(names(svc, 14), (S{"P2_C", "P2_R1"}));

    // The copies agree on every name except the shoulder buttons.
    const S shoulders = {"P1_R1", "P1_L1", "P1_R2", "P1_L2", "P2_R1", "P2_L1", "P2_R2", "P2_L2"};
    // Equal sizes, together with every desktop name being found in the service table, rule out a
    // name that only one copy has.
    ASSERT_EQ(svc.size(), desk.size());
    for (const auto& e : desk) {
        const auto other = pin_map_lookup(svc, e.name);
        ASSERT_TRUE(other.has_value()) << e.name;
        // This works in both directions: a shoulder button must differ and any other name must
        // match. P1_R1 is 6 in the service table and 2 in the desktop one, while P1_C is 6 in
        // both.
        EXPECT_EQ(*other != e.index, shoulders.count(e.name) == 1) << e.name;
    }

    const auto d32 = desktop_pinmap::_dev32_pin_map();
    EXPECT_EQ(names(d32, 16), (S{"COIN", "COIN1", "COIN2", "P1_COIN", "P2_COIN", "ADMIN3"}));
    EXPECT_EQ(names(d32, 2), (S{"P1_C", "P1_R1", "P1_R2"}));
}

TEST(PinMap, DesktopCopyOrderGivesRepresentativeNames) {
    auto representatives = [](const PinMap& m, int n) {
        std::vector<std::string> out;
        // The "-" keeps later names in position when an index has none; no expected list contains
        // it, so every index below n must have a name.
        for (int i = 0; i < n; ++i) out.push_back(pin_map_name_for_index(m, i).value_or("-"));
        return out;
    };
    using V = std::vector<std::string>;
    // When names share an index, the order of entries decides which one is given: index 2 holds
    // P1_Z and P1_R1 here and yields P1_R1, so reordering the table changes the result.
    EXPECT_EQ(representatives(desktop_pinmap::_dev20_pin_map(), 20),
              (V{"P1_X", "P1_Y", "P1_R1", "P1_L1", "P1_A", "P1_B", "P1_R2", "P1_L2", "P2_X", "P2_Y", "P2_R1", "P2_L1",
                 "P2_A", "P2_B", "P2_R2", "P2_L2", "REWIND", "P1_START", "MENU", "P2_START"}));
    EXPECT_EQ(representatives(desktop_pinmap::_dev32_pin_map(), 32),
              (V{"P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P2_A", "P2_B", "P2_C", "P2_X", "P2_Y",
                 "P2_Z", "P1_START", "P2_START", "REWIND", "MENU", "COIN", "TRACKBALL", "P3_START", "P4_START",
                 "P3_A", "P3_B", "P3_C", "P3_X", "P3_Y", "P3_Z", "P4_A", "P4_B", "P4_C", "P4_X", "P4_Y", "P4_Z"}));
    // With 17 entries and 17 different names here, each LED in this table has exactly one name, so
    // order cannot matter as it does for the other two.
    EXPECT_EQ(representatives(desktop_pinmap::_standard17_pin_map(), 17),
              (V{"P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P2_A", "P2_B", "P2_C", "P2_X", "P2_Y", "P2_Z",
                 "REWIND", "P1_START", "MENU", "P2_START", "TRACKBALL"}));
    EXPECT_EQ(desktop_pinmap::_standard17_pin_map(), _standard17_pin_map());
}
