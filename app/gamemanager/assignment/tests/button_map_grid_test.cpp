// The button-map grid's targets and merge, and the map preview's plan.
#include <gtest/gtest.h>

#include "button_map_grid.hpp"
#include "led_state.hpp"
#include "map_preview.hpp"

namespace vx::app {
namespace {

// The deck's LEDs plus four names that test the edges: the two COIN names have a player prefix but
// no LED state, and P3_A and P4_B have neither player prefix.
std::vector<std::string> grid_keys() {
    std::vector<std::string> keys = led::deck_led_names();
    for (const char* extra : {"P1_COIN", "P2_COIN", "P3_A", "P4_B"}) keys.push_back(extra);
    return keys;
}

TEST(ButtonMapGrid, GroupsPickTheirTargetsInGridOrder) {
    const auto keys = grid_keys();
    const auto admin = _gm_resolved_button_assignment_keys(keys, "Admin", {});
    // P3_A and P4_B count as Admin because only P1_ and P2_ mark a player.
    EXPECT_EQ(admin, (std::vector<std::string>{"MENU", "TRACKBALL", "REWIND", "P3_A", "P4_B"}));
    const auto p2 = _gm_resolved_button_assignment_keys(keys, "Player 2", {});
    // Eleven deck LEDs of player 2 plus the added P2_COIN.
    EXPECT_EQ(p2.size(), 12u);
    EXPECT_EQ(p2.back(), "P2_COIN");
    EXPECT_EQ(_gm_resolved_button_assignment_keys(keys, "All", {}), keys);
    EXPECT_TRUE(_gm_resolved_button_assignment_keys(keys, "Selected", {}).empty());
    // An empty group takes the selection branch. The set iterates MENU before P1_A, yet the result
    // follows the grid's order, and the selected name outside the grid is dropped.
    EXPECT_EQ(_gm_resolved_button_assignment_keys(keys, "", {"MENU", "P1_A", "NOT_IN_GRID"}),
              (std::vector<std::string>{"P1_A", "MENU"}));
    EXPECT_EQ(grid_caption("P1_START"), "START");
    EXPECT_EQ(grid_caption("P2_R1"), "R1");
    EXPECT_EQ(grid_caption("P3_A"), "P3_A");
}

TEST(ButtonMapGrid, AssignMergesTheDecksSlotsAndRecordsTheBand) {
    json led_state = led::initial_led_state({});
    led_state["P1_A"]["colors"] = json::parse("[[1,2,3],[4,5,6],[0,0,0],[0,0,0]]");
    // The profile is a string here so that assigning has to replace it with an object.
    json record = {{"controls", {{"P1_A", "9,9,9"}, {"P2_A", "8,8,8"}}}, {"profile", "not an object"}};
    const auto targets = _gm_resolved_button_assignment_keys(grid_keys(), "Player 1", {});
    const json preview = merged_button_map(record, targets, led_state);
    // All four slots are written, the colours joined by "|" and their components by commas,
    // replacing the single stored colour.
    EXPECT_EQ(preview["P1_A"], "1,2,3|4,5,6|0,0,0|0,0,0");
    // P2_A is no Player 1 target, so its stored colour passes through the merge.
    EXPECT_EQ(preview["P2_A"], "8,8,8");
    EXPECT_FALSE(preview.contains("P1_COIN")) << "a target the LED state lacks is skipped";
    EXPECT_EQ(record["controls"]["P1_A"], "9,9,9") << "the preview stores nothing";

    const json merged = assign_buttons(record, targets, led_state, " Bass ");
    EXPECT_EQ(record["controls"], merged);
    const json& assigned = record["profile"]["button_assignments"];
    // Twelve targets were resolved, but P1_COIN has no LED state and gets no band, which leaves
    // eleven.
    EXPECT_EQ(assigned.size(), 11u);
    EXPECT_EQ(assigned["P1_START"], "Bass");
    EXPECT_FALSE(assigned.contains("P1_COIN"));
    // The status line reports the number it is handed, here all twelve targets, and trims the band
    // itself.
    EXPECT_EQ(button_assign_status(targets.size(), "sf2", " Bass "), "Assigned 12 button(s) to sf2 (Bass).");
    EXPECT_EQ(button_preview_status(3, ""), "Preview: Button map update (3 button(s), Full Range)");
}

TEST(MapPreview, CompactAtTheDefaultHeightNormalFromOneHundredAndTwenty) {
    // Mixes the forms a map value can take: hex text, words that give no colour, and slot text.
    // COIN2 is listed to show that a key of the map alone can add a button.
    const json map = {{"P1_A", "#FF0000"}, {"P1_B", "off"}, {"P1_C", "-"}, {"MENU", "0,255,0|0,0,0"}, {"COIN2", "#0000FF"}};
    // Width 0 is raised to 720, which gives the group centres 115 (0.16 * 720 = 115.2), 360 and
    // 604 (604.8), all rounded down.
    const MapPreviewPlan plan = map_preview_plan(map, 0, 104, led::deck_led_names());
    EXPECT_TRUE(plan.compact);
    EXPECT_EQ(plan.width, 720);
    ASSERT_TRUE(plan.trackball);
    EXPECT_EQ(plan.trackball->y, 88);
    EXPECT_EQ(plan.trackball->x, 360);
    EXPECT_EQ(plan.trackball->r, 12);
    ASSERT_EQ(plan.titles.size(), 3u);
    EXPECT_EQ(plan.titles[0].text + "@" + std::to_string(plan.titles[0].x), "PLAYER 1@115");
    EXPECT_EQ(plan.titles[2].x, 604);

    // A missing name records a failure and returns an empty circle, so the remaining checks still
    // run.
    const auto find = [&](const MapPreviewPlan& p, const std::string& name) {
        for (const auto& c : p.buttons)
            if (c.name == name) return c;
        ADD_FAILURE() << name;
        return PreviewCircle{};
    };
    EXPECT_EQ(find(plan, "P1_A").fill, "#FF0000");
    // P1_B and P1_C have values that are no colour, while P1_X is a deck LED the map does not
    // mention; all three end up dark.
    for (const char* dark : {"P1_B", "P1_C", "P1_X"}) EXPECT_EQ(find(plan, dark).fill, PREVIEW_NO_COLOUR) << dark;
    // The first slot supplies the fill, converted to lower-case hex; the hex text of P1_A above
    // keeps its own case.
    EXPECT_EQ(find(plan, "MENU").fill, "#00ff00");
    // Player rows of 5 around 115: 71, 93, 115, 137, 159; the second row at 58.
    EXPECT_EQ(find(plan, "P1_A").x, 71);
    // P1_Z is the sixth player button, index 5, so it opens the second row: column 0, y = 34 + 24
    // = 58.
    EXPECT_EQ(find(plan, "P1_Z").x, 71);
    EXPECT_EQ(find(plan, "P1_Z").y, 58);
    // ADMIN: P1_START, P2_START, REWIND, MENU in the first row, COIN2 (from the map) alone below.
    const PreviewCircle coin2 = find(plan, "COIN2");
    EXPECT_EQ(coin2.x, 360);
    EXPECT_EQ(coin2.y, 58);
    EXPECT_EQ(find(plan, "P1_START").x, 327);  // 360 - 1.5 * 22 = 327
    EXPECT_EQ(find(plan, "P1_START").label, "P1");
    EXPECT_EQ(find(plan, "REWIND").label, "RWD");
    EXPECT_EQ(find(plan, "P2_R1").label, "R1");

    // A null map counts as an empty one, so the buttons come from the deck's names alone. Height
    // 120 is the first that is not compact.
    const MapPreviewPlan normal = map_preview_plan(nullptr, 1000, 120, led::deck_led_names());
    EXPECT_FALSE(normal.compact);
    EXPECT_EQ(normal.trackball->y, 48 + 90);  // 48 + 2.25 * 40
    // PLAYER 1 is laid out first, so index 5 of all buttons is its sixth; y = 48 + 40 = 88.
    EXPECT_EQ(normal.buttons[5].y, 88);        // P1_Z, the second row
    EXPECT_EQ(normal.buttons.front().r, 12);
    EXPECT_EQ(normal.titles[0].y, 14);
    // Neither the names nor the map hold TRACKBALL, so the plan leaves it unset.
    EXPECT_FALSE(map_preview_plan(json::object(), 720, 104, {"P1_A"}).trackball);
}

}  // namespace
}  // namespace vx::app
