/*
 * Checks the composer's editing of an animation library, a JSON object that maps a name to its
 * steps per event. The functions under test take the library directly and report through an
 * outcome: a status line, a box title and text, a changed flag and the step to select. Listing
 * functions turn the same library into rows plus the data needed to get back from a row to its
 * entry. The editing tests reuse one library from call to call, so the order of their statements
 * matters.
 */
#include <gtest/gtest.h>

#include "composer.hpp"

namespace vx::app::fx {
namespace {

TEST(Composer, AssetEntriesRowsAndNames) {
    const json lib = json::parse(R"({"zeta": {}, "Alpha": {}, "rainbow": {}, "beta": {}})");
    // Built-in names come first in the order given, then the library's names sorted without regard
    // to case. The library's "rainbow" is dropped because it equals RAINBOW when case is ignored.
    const auto entries = _fx_editor_asset_entries({"RAINBOW", "PULSE_RED", "FX: Showroom"}, lib);
    EXPECT_EQ(entries, (std::vector<AssetEntry>{{"RAINBOW", "animation"},
                                                {"PULSE_RED", "animation"},
                                                {"FX: Showroom", "effect"},
                                                {"Alpha", "animation"},
                                                {"beta", "animation"},
                                                {"zeta", "animation"}}));
    // The rows, unlike the entries, are sorted as one list, with the kind shown only by the tag.
    const AssetRows all = asset_rows(entries, "", "all");
    EXPECT_EQ(all.rows, (std::vector<std::string>{"[A] Alpha", "[A] beta", "[E] FX: Showroom", "[A] PULSE_RED",
                                                  "[A] RAINBOW", "[A] zeta"}));
    EXPECT_EQ(asset_rows(entries, "FX", "effects").rows, std::vector<std::string>{"[E] FX: Showroom"});
    EXPECT_EQ(asset_rows(entries, "a", "animations").rows.size(), 4u);  // RAINBOW, Alpha, beta, zeta
    // A filter without matches yields a placeholder row but no labels, which is how
    // asset_name_of_row knows that row 0 stands for no asset.
    const AssetRows none = asset_rows(entries, "nothing", "all");
    EXPECT_EQ(none.rows, std::vector<std::string>{NO_ASSETS_ROW});
    EXPECT_TRUE(none.labels.empty());
    EXPECT_FALSE(asset_name_of_row(none, 0));
    EXPECT_EQ(asset_name_of_row(all, 2), "FX: Showroom");
    EXPECT_FALSE(asset_name_of_row(all, 9));
    // With no label stored for a row, the name is taken from the row text behind its tag.
    EXPECT_EQ(asset_name_of_row({{"[A] Loose"}, {}}, 0), "Loose");
    // Code points: upper case first.
    EXPECT_EQ(animation_names(json::parse(R"({"alpha": {}, "Zeta": {}})")), (std::vector<std::string>{"Zeta", "alpha"}));
}

TEST(Composer, StepRowsNumberByStoredPosition) {
    // The stored list holds a valid step, a bare number and a step with an empty asset and an
    // unreadable duration.
    const json lib = json::parse(R"({"A": {"events": {"GAME_START": [
        {"anim": "RAINBOW", "duration": 3}, 7, {"anim": "", "duration": "x"}], "DEFAULT": "oops"}}})");
    const StepRows r = step_rows(lib, "A", "GAME_START");
    // The bare number gets no row, yet the third item keeps number 03. index_map leads from row 1
    // back to stored position 2; using the row number directly would edit the wrong item.
    EXPECT_EQ(r.rows, (std::vector<std::string>{"01. RAINBOW (3.00s)", "03. NONE (0.00s)"}));
    EXPECT_EQ(r.index_map, (std::vector<std::size_t>{0, 2}));
    EXPECT_TRUE(step_rows(lib, "A", "DEFAULT").rows.empty());
    EXPECT_TRUE(step_rows(lib, "", "GAME_START").rows.empty());
}

TEST(Composer, AddOrUpdateStep) {
    json lib = json::object();
    // No step index means append. The name is trimmed, and a duration that cannot be read becomes
    // 1.0.
    auto o = add_or_update_step(lib, " MyAnim ", "GAME_START", "", "RAINBOW", "abc", std::nullopt);
    EXPECT_EQ(o.status, "Step added in 'MyAnim' (GAME_START).");
    // Compared as text because JSON numbers compare by value: an integer 1 would equal 1.0 but
    // prints differently.
    EXPECT_EQ(lib.dump(2), json::parse(R"({"MyAnim": {"events": {"GAME_START": [{"anim": "RAINBOW", "duration": 1.0}]}}})").dump(2));
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(o.step, 0u);

    struct Case { json dur; double stored; };
    // Zero and negative durations are raised to 0.1, numeric text is converted, and null takes the
    // default of 1.0. Index 0 makes each pass overwrite the same step.
    for (const Case& c : {Case{0, 0.1}, Case{-5, 0.1}, Case{"2.5", 2.5}, Case{nullptr, 1.0}}) {
        add_or_update_step(lib, "MyAnim", "GAME_START", "PULSE_RED", "RAINBOW", c.dur, 0);
        EXPECT_EQ(lib["MyAnim"]["events"]["GAME_START"][0]["duration"], c.stored) << c.dur;
    }
    // The Asset field wins over a step asset a refresh reset to RAINBOW.
    o = add_or_update_step(lib, "MyAnim", "GAME_START", "Intro", "RAINBOW", 1.0, 5);
    // Index 5 lies beyond the single stored step, so the call appends instead of failing; the
    // later call with index 1 finds a step and updates it.
    EXPECT_EQ(o.status, "Step added in 'MyAnim' (GAME_START).");
    EXPECT_EQ(lib["MyAnim"]["events"]["GAME_START"][1]["anim"], "Intro");
    o = add_or_update_step(lib, "MyAnim", "GAME_START", "Outro", "", 1.0, 1);
    EXPECT_EQ(o.status, "Step updated in 'MyAnim' (GAME_START).");

    // Refused calls must leave the library exactly as it was. " myanim " counts as a self
    // reference, so names are compared trimmed and without case.
    const json before = lib;
    struct Refusal { std::string name, asset, title, text; };
    for (const Refusal& r : {Refusal{" ", "X", "Missing Name", "Enter an animation name first."},
                             Refusal{"MyAnim", " ", "Missing Animation", "Select an animation/effect for this step."},
                             Refusal{"MyAnim", " myanim ", "Invalid Step",
                                     "An animation cannot directly reference itself as a step."}}) {
        o = add_or_update_step(lib, r.name, "GAME_START", r.asset, "", 1.0, std::nullopt);
        EXPECT_EQ(o.box_title, r.title);
        EXPECT_EQ(o.box_text, r.text);
        EXPECT_FALSE(o.changed);
    }
    EXPECT_EQ(lib, before);
    // A record of the wrong shape is replaced, not written into.
    lib["Broken"] = 5;
    add_or_update_step(lib, "Broken", "DEFAULT", "RAINBOW", "", 1.0, std::nullopt);
    EXPECT_EQ(lib["Broken"]["events"]["DEFAULT"].size(), 1u);
}

TEST(Composer, RemoveMoveSaveNewDelete) {
    json lib = json::parse(R"({"A": {"events": {"DEFAULT": [{"anim": "X"}, {"anim": "Y"}, {"anim": "Z"}]}}})");
    EXPECT_EQ(remove_step(lib, "", "DEFAULT", 0).box_text, "Select an animation first.");
    EXPECT_EQ(remove_step(lib, "A", "FE_START", 0).box_text, "No FE_START steps to remove.");
    EXPECT_EQ(remove_step(lib, "A", "DEFAULT", std::nullopt).box_text, "Select a step first.");
    // Moving position 2 up turns X, Y, Z into X, Z, Y, and the outcome's step follows the moved
    // item to 1.
    auto o = move_step(lib, "A", "DEFAULT", 2, -1);
    EXPECT_EQ(o.status, "Reordered step in 'A' (DEFAULT).");
    EXPECT_EQ(o.step, 1u);
    EXPECT_EQ(lib["A"]["events"]["DEFAULT"][1]["anim"], "Z");
    EXPECT_FALSE(move_step(lib, "A", "DEFAULT", 0, -1).changed);
    // Removes Y, the last of three; the selection falls back to 1 because position 2 no longer
    // exists.
    o = remove_step(lib, "A", "DEFAULT", 2);
    EXPECT_EQ(o.status, "Removed step from 'A' (DEFAULT).");
    EXPECT_EQ(o.step, 1u);  // the last row

    // Saving a name not yet in the library creates an empty record under the trimmed name.
    o = save_animation(lib, "New ");
    EXPECT_EQ(o.box_title, "Saved");
    EXPECT_EQ(o.box_text, "Animation 'New' saved.");
    EXPECT_EQ(lib["New"], json::parse(R"({"events": {}})"));
    EXPECT_EQ(new_animation(lib, " ", false).box_text, "Enter an animation name.");
    // "A" already exists: with the flag set it is opened, without it nothing changes.
    EXPECT_EQ(new_animation(lib, "A", true).status, "Opened animation 'A'.");
    EXPECT_FALSE(new_animation(lib, "A", false).changed);
    EXPECT_EQ(new_animation(lib, "B", false).status, "Created animation 'B'. Add steps and click SAVE.");
    // delete_check settles which animation is meant or why none is; the removal itself is left to
    // delete_animation.
    EXPECT_EQ(delete_check(lib, "", "").box_text, "Select or enter an animation name first.");
    EXPECT_EQ(delete_check(lib, "", "Q").box_text, "Animation 'Q' was not found.");
    EXPECT_EQ(delete_check(lib, "", "B").animation, "B");
    EXPECT_EQ(delete_animation(lib, "B").status, "Deleted animation 'B'.");
    EXPECT_FALSE(lib.contains("B"));
}

TEST(Composer, TriggerTakesOneFallbackOnly) {
    const json lib = json::parse(R"({"S": {"events": {"START": [{"anim": "X"}]}},
                                     "D": {"events": {"DEFAULT": [{"anim": "Y"}]}}})");
    // GAME_START without steps of its own plays those of START. FE_START takes neither START nor
    // DEFAULT, and DEFAULT plays when asked for by name.
    EXPECT_EQ(trigger_steps(lib, "S", "GAME_START").size(), 1u);
    EXPECT_TRUE(trigger_steps(lib, "D", "FE_START").empty());
    EXPECT_TRUE(trigger_steps(lib, "S", "FE_START").empty());
    EXPECT_EQ(trigger_steps(lib, "D", "DEFAULT").size(), 1u);
}

}  // namespace
}  // namespace vx::app::fx
