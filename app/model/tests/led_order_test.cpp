#include "led_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "ServiceAdapter.hpp"
#include "led_state.hpp"

namespace vx::app::led {
namespace {

// The real client's view of a profile, without talking to any service.
ClientLeds client_for(const std::string& profile) {
    adapter::ArcadeOptions o;
    o.probe = false;
    adapter::Arcade cab(1, "127.0.0.1", o);
    cab._apply_pinmap_profile(profile);
    return ClientLeds::of(&cab);
}

std::vector<std::string> names_of(const ClientLeds& c) {
    std::vector<std::string> n;
    for (const auto& [name, index] : c.LEDS) n.push_back(name);
    return n;
}

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TEST(LedOrder, CanonicalOrderOfFamilies) {
    json state = json::object();
    for (const char* n : {"zeta", "P2_A", "ADMIN1", "P1_COIN", "P1_L2", "Alpha", "P3_START", "MENU", "P1_A", "P2_START"})
        state[n] = black_led_record();
    const ClientLeds none;
    EXPECT_EQ(_ordered_led_keys(state, none),
              (std::vector<std::string>{"P1_A", "P1_L2", "P2_A", "P1_COIN", "P2_START", "P3_START", "MENU",
                                        "ADMIN1", "Alpha", "zeta"}));

    EXPECT_TRUE(_ordered_led_keys(json::object(), none).empty());
    EXPECT_TRUE(_effect_button_names(json::object(), none).empty());
    EXPECT_TRUE(_animation_led_keys(json::object(), none).empty());
    // The client's names count as candidates too.
    EXPECT_EQ(_ordered_led_keys(json::object(), client_for("STANDARD17")).front(), "P1_A");
}

TEST(LedOrder, WalkListUnderEachProfileDropsNamesSharingAnLed) {
    for (const std::string profile : {"STANDARD17", "DEV20", "DEV32"}) {
        const ClientLeds client = client_for(profile);
        const json state = initial_led_state(names_of(client));
        const auto walk = _animation_led_keys(state, client);
        // Each LED of the profile is listed exactly once, plus names the profile lacks.
        std::set<int> seen;
        for (const auto& name : walk)
            if (const auto i = pin_map_lookup(client.name_to_index, name)) {
                EXPECT_TRUE(seen.insert(*i).second) << profile << " " << name;
            }
        EXPECT_EQ(seen.size(), client.LEDS.size()) << profile;

        if (profile == "STANDARD17") {
            EXPECT_EQ(walk.size(), 25u);
            EXPECT_EQ(walk, _ordered_led_keys(state, client));
        } else if (profile == "DEV20") {
            EXPECT_TRUE(has(walk, "P1_C") && has(walk, "P1_Z") && has(walk, "P2_C") && has(walk, "P2_Z"));
            EXPECT_FALSE(has(walk, "P1_R1") || has(walk, "P1_R2") || has(walk, "P2_R1") || has(walk, "P2_R2"));
            EXPECT_TRUE(has(walk, "P1_L1") && has(walk, "TRACKBALL"));  // TRACKBALL has no LED here: kept
        } else {
            for (const char* dropped : {"P1_R1", "P1_R2", "P1_L1", "P1_L2", "COIN1", "P2_COIN", "ADMIN1", "ADMIN4"})
                EXPECT_FALSE(has(walk, dropped)) << dropped;
            EXPECT_TRUE(has(walk, "COIN") && has(walk, "P4_Z"));
        }
    }
    // Without a pin map the canonical order stands.
    ClientLeds bare = client_for("DEV20");
    bare.name_to_index.clear();
    const json state = initial_led_state(names_of(bare));
    EXPECT_EQ(_animation_led_keys(state, bare), _ordered_led_keys(state, bare));
}

TEST(ButtonCounts, ClampsOverridesAndSources) {
    struct Clamp {
        json value;
        int expected;
    } clamps[] = {{12, 10}, {0, 1}, {"x", 6}, {" 7 ", 7}, {"7.5", 6}, {7.9, 7}, {nullptr, 6}, {-3, 1}};
    for (const auto& c : clamps) EXPECT_EQ(_clamp_button_count(c.value), c.expected) << c.value.dump();

    json config = json{{"buttons_per_player", 8}, {"buttons_per_player_p1", 0}, {"buttons_per_player_p2", 11},
                       {"buttons_per_player_p3", "x"}, {"buttons_per_player_p4", 4}};
    ButtonCountSource from_config{nullptr, &config};
    struct Player {
        json player;
        int expected;
    } players[] = {{nullptr, 8}, {1, 8}, {2, 10}, {3, 8}, {4, 4}, {0, 8}, {"x", 8}, {"4", 4}};
    for (const auto& p : players)
        EXPECT_EQ(_configured_buttons_per_player(from_config, p.player), p.expected) << p.player.dump();

    // The tab's unsaved fields win over the loaded configuration.
    ButtonCountSource from_tab{[](std::string_view key) -> std::optional<json> {
                                   if (key == "buttons_per_player") return json("5");
                                   return std::nullopt;
                               },
                               &config};
    EXPECT_EQ(_configured_buttons_per_player(from_tab, 4), 5);
    EXPECT_EQ(_configured_buttons_per_player(ButtonCountSource{}, 1), 6);

    json state = initial_led_state({});
    state.erase("P1_B");
    EXPECT_EQ(_player_card_buttons(state, from_tab, 1), (std::vector<std::string>{"P1_A", "P1_C", "P1_X", "P1_Y", "P1_START"}));
    EXPECT_EQ(_player_card_buttons(json::object(), from_config, 4),
              (std::vector<std::string>{"P4_A", "P4_B", "P4_C", "P4_X", "P4_START"}));
}

}  // namespace
}  // namespace vx::app::led
