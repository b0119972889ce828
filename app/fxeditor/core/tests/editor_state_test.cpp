/*
 * Checks the editor core's state handling: collecting it into JSON, applying a stored record,
 * assigning bands to buttons, and applying colour presets. Values live in the core's model under
 * names ending in _var, the FX side without a prefix and the animation side with "anim_". Button
 * assignments sit outside the core in a JSON object that the calls read or change. Most tests
 * start from a Built, which brings the core to the state it has once both sides carry their wave
 * defaults.
 */
#include <gtest/gtest.h>

#include <map>

#include "fx_editor_core.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app::fx {
namespace {

// The state right after the tab's build: initial values, then the forced
// wave defaults of both sides.
struct Built {
    FxEditorCore core;
    json assignments = json::object();
    Built() {
        // P3_A belongs to neither player 1 nor player 2, which lets the group test show where such
        // keys end up.
        core.grid_keys = {"P1_A", "P1_B", "P1_START", "P2_A", "P2_START", "MENU", "REWIND", "TRACKBALL", "P3_A"};
        // Needs forcing at this point: the model's own fallbacks are width 0.5 and bias 0, and
        // this replaces them with the Sine wave's 0.65 and 0.2.
        core._fx_editor_apply_wave_defaults("fx", true);
        core._fx_editor_apply_wave_defaults("anim", true);
    }
};

TEST(EditorState, FreshCollect) {
    Built b;
    const json s = b.core._fx_editor_collect_state(b.assignments);
    // The key order is part of the expected result, so the keys are gathered by iteration;
    // comparing two objects would not state the order as plainly.
    const std::vector<std::string> order = {
        "rate",           "intensity",      "stagger",          "width",          "bias",
        "width_bias_lock", "curve",         "wave_type",        "anim_rate",      "anim_intensity",
        "anim_stagger",   "anim_width",     "anim_bias",        "anim_width_bias_lock", "anim_curve",
        "anim_wave_type", "selected_buttons", "assignments",    "anim_preview_mode", "trim_start",
        "trim_end"};
    std::vector<std::string> keys;
    for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, order);
    for (const std::string p : {"", "anim_"}) {
        EXPECT_EQ(s[p + "rate"], 1.0);
        EXPECT_EQ(s[p + "intensity"], 1.0);
        EXPECT_EQ(s[p + "stagger"], 0.0);
        EXPECT_EQ(s[p + "width"], 0.65);
        EXPECT_EQ(s[p + "bias"], 0.2);
        EXPECT_EQ(s[p + "width_bias_lock"], false);
        EXPECT_EQ(s[p + "curve"], "Linear");
        EXPECT_EQ(s[p + "wave_type"], "Sine");
    }
    EXPECT_EQ(s["selected_buttons"], json::array());
    EXPECT_EQ(s["assignments"], json::object());
    EXPECT_TRUE(s["anim_preview_mode"].is_null());
    EXPECT_EQ(s["trim_start"], 0.0);
    EXPECT_EQ(s["trim_end"], 100.0);
}

TEST(EditorState, ApplyKeepsStoredValuesAndSkipsWhatDoesNotConvert) {
    {
        Built b;
        // The record names a wave and also a width and bias. The stored 0.5 and 0.1 must win over
        // Square's defaults of 0.78 and 0.24, which a wave change would otherwise bring in.
        b.core._fx_editor_apply_state({{"wave_type", "Square"}, {"width", 0.5}, {"bias", 0.1}}, b.assignments);
        EXPECT_EQ(b.core.model.get("width_var"), 0.5);
        EXPECT_EQ(b.core.model.get("bias_var"), 0.1);
        // The record holds no "anim_" keys: the animation side takes over the FX side's wave and,
        // having no stored width or bias, gets that wave's defaults.
        EXPECT_EQ(b.core.model.get("anim_wave_type_var"), "Square");
        EXPECT_EQ(b.core.model.get("anim_width_var"), 0.78);
        EXPECT_EQ(b.core.model.get("anim_bias_var"), 0.24);
    }
    {
        Built b;
        // None of these values is limited or corrected on the way in: "Ease Out" is not among the
        // curve names, "noise" differs in case from the table, and the trim range is empty.
        const json rec = {{"curve", "Ease Out"}, {"wave_type", "noise"}, {"rate", 5.0}, {"trim_start", 100},
                          {"trim_end", 100}};
        b.core._fx_editor_apply_state(rec, b.assignments);
        const json s = b.core._fx_editor_collect_state(b.assignments);
        for (const char* k : {"curve", "wave_type", "rate", "trim_start", "trim_end"}) EXPECT_EQ(s[k], rec[k]) << k;
        EXPECT_EQ(s["width"], 0.78);  // "noise" gets the Noise defaults through title-casing
    }
    {
        Built b;
        // Each field converts on its own. "fast" leaves the rate at 1.0 without stopping the bias
        // after it, " 1.5 " is read despite its blanks, and a lock accepts the number 1 but not
        // the text "yes".
        b.core._fx_editor_apply_state({{"rate", "fast"}, {"bias", 0.3}, {"intensity", " 1.5 "},
                                       {"width_bias_lock", 1}, {"anim_width_bias_lock", "yes"}},
                                      b.assignments);
        EXPECT_EQ(b.core.model.get("rate_var"), 1.0);
        EXPECT_EQ(b.core.model.get("bias_var"), 0.3);
        EXPECT_EQ(b.core.model.get("intensity_var"), 1.5);
        EXPECT_EQ(b.core.model.get("width_bias_lock_var"), true);
        EXPECT_EQ(b.core.model.get("anim_width_bias_lock_var"), false);
    }
}

TEST(EditorState, ApplyRespectsLocksSelectionAndBands) {
    Built b;
    // Lock and width are set before the record arrives. It brings a new wave but no width, so
    // without the lock Square's 0.78 would replace 0.3.
    b.core.model.set("width_bias_lock_var", true);
    b.core.model.set("width_var", 0.3);
    std::map<std::string, bool> outlines;
    // Records the last outline state reported for each key, standing in for the widgets.
    b.core.show_selected = [&](const std::string& k, bool on) { outlines[k] = on; };
    b.core._fx_editor_apply_state({{"wave_type", "Square"},
                                   {"selected_buttons", {"P1_A", "NOPE", "MENU"}},
                                   {"assignments", {{"P1_A", "Bass"}}},
                                   {"anim_preview_mode", "RAINBOW"}},
                                  b.assignments);
    EXPECT_EQ(b.core.model.get("width_var"), 0.3);  // locked
    // "NOPE" is not a grid key and is dropped from the selection without an error.
    EXPECT_EQ(b.core.selection, (std::set<std::string>{"MENU", "P1_A"}));
    EXPECT_TRUE(outlines["P1_A"]);
    EXPECT_FALSE(outlines["P2_A"]);
    EXPECT_EQ(b.assignments, json({{"P1_A", "Bass"}}));
    EXPECT_EQ(b.core.model.get("anim_preview_mode"), "RAINBOW");

    // An empty record is still a valid one: selection, assignments and preview mode are cleared
    // when their keys are absent.
    b.core._fx_editor_apply_state(json::object(), b.assignments);
    EXPECT_TRUE(b.core.selection.empty());
    EXPECT_EQ(b.assignments, json::object());
    EXPECT_TRUE(b.core.model.get("anim_preview_mode").is_null());
    b.core._fx_editor_apply_state(json::array({1, 2}), b.assignments);  // not a map: ignored
}

TEST(EditorState, AssignGroups) {
    Built b;
    struct Case {
        const char* group;
        std::vector<std::string> want;
    };
    // Targets keep the grid's order. Admin takes whatever is neither P1_ nor P2_, P3_A included.
    const Case cases[] = {
        {"Admin", {"MENU", "REWIND", "TRACKBALL", "P3_A"}},
        {"Player 1", {"P1_A", "P1_B", "P1_START"}},
        {"Player 2", {"P2_A", "P2_START"}},
    };
    for (const auto& c : cases) EXPECT_EQ(b.core.assign_targets(c.group), c.want) << c.group;

    b.core.model.set("assign_var", "Treble");
    // The group is still at its initial "All", so each of the nine keys gets Treble, a background
    // against which the next assignment shows up.
    b.core._fx_editor_assign(b.assignments);  // "All"
    b.core.model.set("assign_var", "Bass");
    b.core.model.set("assign_group_var", "Player 1");
    // MENU is selected while the group is "Player 1": the assignment follows the group, so MENU
    // keeps Treble and the selection is left alone.
    b.core._fx_editor_toggle_button("MENU");
    const auto out = b.core._fx_editor_assign(b.assignments);
    EXPECT_EQ(out.count, 3u);
    EXPECT_EQ(b.assignments["P1_A"], "Bass");
    EXPECT_EQ(b.assignments["MENU"], "Treble");
    EXPECT_EQ(b.core.selection, std::set<std::string>{"MENU"});

    // A second toggle takes MENU out again, leaving the "Selected" group without targets; that
    // gives a count of 0, not an error.
    b.core._fx_editor_toggle_button("MENU");
    b.core.model.set("assign_group_var", "Selected");
    EXPECT_EQ(b.core._fx_editor_assign(b.assignments).count, 0u);
}

TEST(EditorState, PresetApply) {
    const json presets = json::array({
        {{"name", "Monochrome"}, {"colors", {"#FFFFFF", "#B0B0B0", "#808080", "#4D4D4D"}}, {"rate", 0.6},
         {"intensity", 0.7}, {"stagger", 0.0}, {"curve", "Ease Out"}},
        {{"name", "Broken"}, {"colors", {"#FFFFFF", "nope", "#808080"}}, {"rate", 0.9}},
    });
    // The refused slot write is logged: into this test's root, never beside
    // the test program.
    vx::testing::TempDir root;
    override_app_root_for_tests(root.path());
    Built b;
    std::vector<std::tuple<std::string, int, vx::Rgb>> writes;
    // Refuses one write, slot 2 (counted from 0) of P2_A, to show that a throwing setter costs
    // that slot alone and the remaining writes go on.
    auto setter = [&](const std::string& k, int slot, const vx::Rgb& rgb) {
        if (slot == 2 && k == "P2_A") throw std::runtime_error("slot write refused");
        writes.emplace_back(k, slot, rgb);
    };
    // The preset is checked before the selection: with neither chosen, no_preset is reported.
    EXPECT_EQ(b.core._fx_editor_apply_preset(presets, setter), FxEditorCore::PresetOutcome::no_preset);
    b.core.model.set("preset_var", "Monochrome");
    EXPECT_EQ(b.core._fx_editor_apply_preset(presets, setter), FxEditorCore::PresetOutcome::no_selection);
    b.core._fx_editor_toggle_button("P1_A");
    b.core._fx_editor_toggle_button("P2_A");
    // Sets the wave directly in the model, so width and bias stay at 0.65 and 0.2. The preset
    // names none of the three and must leave them so.
    b.core.model.set("wave_type_var", "Square");
    EXPECT_EQ(b.core._fx_editor_apply_preset(presets, setter), FxEditorCore::PresetOutcome::applied);
    // Two buttons with four colours make eight writes, less the refused one.
    ASSERT_EQ(writes.size(), 7u);  // P2_A's slot 3 failed and was skipped
    // Writes go button by button, slots ascending, so indexes 0 to 3 belong to P1_A.
    EXPECT_EQ(writes[1], std::make_tuple(std::string("P1_A"), 1, vx::Rgb{0xB0, 0xB0, 0xB0}));
    EXPECT_EQ(writes[3], std::make_tuple(std::string("P1_A"), 3, vx::Rgb{0x4D, 0x4D, 0x4D}));
    EXPECT_EQ(b.core.model.get("rate_var"), 0.6);
    EXPECT_EQ(b.core.model.get("intensity_var"), 0.7);
    EXPECT_EQ(b.core.model.get("stagger_var"), 0.0);
    EXPECT_EQ(b.core.model.get("curve_var"), "Ease Out");
    EXPECT_EQ(b.core.model.get("width_var"), 0.65);
    EXPECT_EQ(b.core.model.get("bias_var"), 0.2);
    EXPECT_EQ(b.core.model.get("wave_type_var"), "Square");
    EXPECT_EQ(b.core.model.get("anim_rate_var"), 1.0);

    writes.clear();
    b.core.model.set("preset_var", "Broken");
    b.core._fx_editor_apply_preset(presets, setter);
    // A bad colour keeps its place in the list: "#808080" still goes to slot 2, not slot 1. That
    // leaves slots 0 and 2 for P1_A and slot 0 for P2_A.
    EXPECT_EQ(writes.size(), 3u);  // "nope" skipped on both, P2_A slot 2 refused
    EXPECT_EQ(b.core.model.get("curve_var"), "Ease Out");  // a preset without a curve leaves it
}

TEST(EditorState, ModelKeepsEverythingAndNotifies) {
    FxEditorModel m;
    int notices = 0;
    m.listen([&](const std::string&, const json&) { ++notices; });
    m.set("rate_var", 1.0);
    m.set("rate_var", 1.0);
    // Setting an equal value notifies again; listeners cannot take a notice as proof of a change.
    EXPECT_EQ(notices, 2);
    m.clear();
    // After clear, get answers with built-in fallbacks while has reports that nothing is stored.
    EXPECT_EQ(m.get("width_var"), 0.5);
    EXPECT_EQ(m.get("bias_var"), 0.0);
    EXPECT_FALSE(m.has("width_var"));
    m.set("trim_end_var", "75");
    // number converts numeric text on reading.
    EXPECT_EQ(m.number("trim_end_var"), 75.0);
    // The caption drops the P1_ prefix, but P3_A is shown whole.
    EXPECT_EQ(grid_caption("P1_A"), "A");
    EXPECT_EQ(grid_caption("P3_A"), "P3_A");
}

}  // namespace
}  // namespace vx::app::fx
