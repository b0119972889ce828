/*
 * Checks how build_button_layout turns a list of button names and an optional JSON file into
 * groups and links between buttons. The first tests pass a path that does not exist and so pin the
 * built-in rules. The LayoutFile tests then write a file into a temporary folder and compare the
 * outcome with those defaults. Expected link lists are written in sorted order, because the
 * comparisons are exact and the builder sorts its lists. The last test covers the path used when
 * the caller names none.
 */
#include <gtest/gtest.h>

#include "engine/layout.hpp"
#include "effects_fixture.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

using namespace vx;
using namespace vx::app;
using vx::testing::TempDir;
using vx::testing::write_text;
using Names = std::vector<std::string>;

namespace {

// Sorted, free of repeats and symmetric; every given button has an entry.
void expect_undirected(const ButtonLayout& layout) {
    for (const auto& name : layout.button_names) EXPECT_TRUE(layout.adjacency.count(name)) << name;
    for (const auto& [a, list] : layout.adjacency) {
        // Order is checked first because adjacent_find sees only equal neighbours; in a sorted
        // list that is enough to find every repeat.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end())) << a;
        EXPECT_EQ(std::adjacent_find(list.begin(), list.end()), list.end()) << a;
        for (const auto& b : list) {
            EXPECT_NE(a, b);
            // A link to a button without an entry makes at() throw, which fails the test as well.
            const auto& back = layout.adjacency.at(b);
            EXPECT_TRUE(std::find(back.begin(), back.end(), a) != back.end()) << a << " - " << b;
        }
    }
}

// Gives each test its own temporary folder. dir must stay above file, as members are initialised
// in the order of declaration and file is built from dir.
struct LayoutFile : ::testing::Test {
    TempDir dir;
    fs::path file = dir / "layout_config.json";
    // Writes the same file again on each call, so a layout reflects the latest text alone and one
    // test can try several texts in turn.
    ButtonLayout with(const std::string& text) {
        write_text(file, text);
        return build_button_layout(fxtest::deck25(), file);
    }
    // Nothing in the fixture writes missing.json, so this stays the built-in layout even after
    // with() has filled the other file.
    ButtonLayout defaults() { return build_button_layout(fxtest::deck25(), dir / "missing.json"); }
};

}  // namespace

TEST(ButtonLayoutDefaults, TwentyFiveButtonDeck) {
    const ButtonLayout layout = build_button_layout(fxtest::deck25(), "/nonexistent/layout_config.json");
    EXPECT_EQ(layout.button_names, fxtest::deck25());
    // P1_C, P1_Z and their player 2 twins appear in no group here, since the deck has real
    // shoulder buttons. MENU and REWIND belong to the system group of both players.
    const std::map<std::string, Names> groups{
        {"P1_Action", {"P1_A", "P1_B", "P1_X", "P1_Y"}},
        {"P1_Shoulder", {"P1_L1", "P1_R1", "P1_L2", "P1_R2"}},
        {"P1_System", {"P1_START", "MENU", "REWIND"}},
        {"P2_Action", {"P2_A", "P2_B", "P2_X", "P2_Y"}},
        {"P2_Shoulder", {"P2_L1", "P2_R1", "P2_L2", "P2_R2"}},
        {"P2_System", {"P2_START", "MENU", "REWIND", "TRACKBALL"}},
    };
    EXPECT_EQ(layout.groups, groups);
    // The four action buttons are all linked to each other, while shoulder and system groups are
    // chains in their listed order. A start button also links to the first action button, the
    // first shoulder button and the other start button. P1_START thus gets MENU from its chain,
    // P1_A and P1_L1 as group heads, and P2_START. Buttons in no group keep an empty list.
    const std::map<std::string, Names> adjacency{
        {"P1_A", {"P1_B", "P1_START", "P1_X", "P1_Y"}},
        {"P1_B", {"P1_A", "P1_X", "P1_Y"}},
        {"P1_X", {"P1_A", "P1_B", "P1_Y"}},
        {"P1_Y", {"P1_A", "P1_B", "P1_X"}},
        {"P1_L1", {"P1_R1", "P1_START"}},
        {"P1_R1", {"P1_L1", "P1_L2"}},
        {"P1_L2", {"P1_R1", "P1_R2"}},
        {"P1_R2", {"P1_L2"}},
        {"P2_A", {"P2_B", "P2_START", "P2_X", "P2_Y"}},
        {"P2_B", {"P2_A", "P2_X", "P2_Y"}},
        {"P2_X", {"P2_A", "P2_B", "P2_Y"}},
        {"P2_Y", {"P2_A", "P2_B", "P2_X"}},
        {"P2_L1", {"P2_R1", "P2_START"}},
        {"P2_R1", {"P2_L1", "P2_L2"}},
        {"P2_L2", {"P2_R1", "P2_R2"}},
        {"P2_R2", {"P2_L2"}},
        {"P1_START", {"MENU", "P1_A", "P1_L1", "P2_START"}},
        {"P2_START", {"MENU", "P1_START", "P2_A", "P2_L1"}},
        {"MENU", {"P1_START", "P2_START", "REWIND"}},
        {"REWIND", {"MENU", "TRACKBALL"}},
        {"TRACKBALL", {"REWIND"}},
        {"P1_C", {}},
        {"P1_Z", {}},
        {"P2_C", {}},
        {"P2_Z", {}},
    };
    EXPECT_EQ(layout.adjacency, adjacency);

    // Effects receive the layout as JSON, so the two keys and the order inside the lists are
    // checked on that form too.
    const json cfg = layout.to_context_config();
    EXPECT_EQ(cfg["layout_groups"]["P2_System"], json::parse(R"(["P2_START","MENU","REWIND","TRACKBALL"])"));
    EXPECT_EQ(cfg["layout_adjacency"]["REWIND"], json::parse(R"(["MENU","TRACKBALL"])"));
}

TEST(ButtonLayoutDefaults, DeckWithoutShoulderButtonsUsesCAndZ) {
    // No L or R buttons are present, so P1_C and P1_Z take the shoulder places. COIN belongs to no
    // group and must still get an entry.
    const Names names{"P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P1_START", "COIN"};
    const ButtonLayout layout = build_button_layout(names, "/nonexistent/layout_config.json");
    EXPECT_EQ(layout.groups.at("P1_Action"), (Names{"P1_A", "P1_B", "P1_X", "P1_Y"}));
    EXPECT_EQ(layout.groups.at("P1_Shoulder"), (Names{"P1_C", "P1_Z"}));
    EXPECT_EQ(layout.groups.at("P1_System"), (Names{"P1_START"}));
    // Groups without a button on the deck exist but are empty; at() would throw if they were left
    // out.
    for (const char* g : {"P2_Action", "P2_Shoulder", "P2_System"}) EXPECT_TRUE(layout.groups.at(g).empty()) << g;
    EXPECT_EQ(layout.adjacency.at("P1_C"), (Names{"P1_START", "P1_Z"}));
    // With neither MENU nor P2_START on the deck, only the links to the heads of the action and
    // shoulder groups remain.
    EXPECT_EQ(layout.adjacency.at("P1_START"), (Names{"P1_A", "P1_C"}));
    EXPECT_EQ(layout.adjacency.at("COIN"), Names{});
    expect_undirected(layout);

    // Two or three action buttons form a chain; one alone links to nothing.
    const ButtonLayout three = build_button_layout({"P2_A", "P2_B", "P2_X"}, "/nonexistent/layout_config.json");
    // P2_A and P2_X are not linked: the full mesh needs all four action buttons, and three give
    // the chain A - B - X.
    EXPECT_EQ(three.adjacency.at("P2_A"), (Names{"P2_B"}));
    EXPECT_EQ(three.adjacency.at("P2_B"), (Names{"P2_A", "P2_X"}));
    EXPECT_EQ(build_button_layout({"P1_A"}, "/nonexistent/x.json").adjacency.at("P1_A"), Names{});
}

TEST_F(LayoutFile, GroupsReplaceDefaultsWithinTheirLimits) {
    // P1_Action is read from the left: Z, C and Y are taken, 7 is no string, the second C is a
    // repeat, X fills the fourth place, and B and A come too late. The other entries each show one
    // reason to drop a name or fall back to the default group.
    const ButtonLayout layout = with(R"({
        "groups": {
            "P1_Action": ["P1_Z", "P1_C", "P1_Y", 7, "P1_C", "P1_X", "P1_B", "P1_A"],
            "P1_System": ["P1_START", "P1_C", "TRACKBALL", "NOPE"],
            "P2_Action": ["NOPE", "GHOST"],
            "P2_Shoulder": [],
            "P2_System": "P2_START",
            "P3_Action": ["P2_A"]
        },
        "note": "ignored"
    })");
    // P3_Action adds nothing: the set of six group names is fixed.
    EXPECT_EQ(layout.groups.size(), 6u);
    EXPECT_EQ(layout.groups.at("P1_Action"), (Names{"P1_Z", "P1_C", "P1_Y", "P1_X"}));  // first four, once each
    EXPECT_EQ(layout.groups.at("P1_System"), (Names{"P1_START", "P1_C", "TRACKBALL"}));  // no limit
    EXPECT_EQ(layout.groups.at("P1_Shoulder"), (Names{"P1_L1", "P1_R1", "P1_L2", "P1_R2"}));  // not given
    EXPECT_EQ(layout.groups.at("P2_Action"), (Names{"P2_A", "P2_B", "P2_X", "P2_Y"}));  // no valid name
    EXPECT_EQ(layout.groups.at("P2_Shoulder"), (Names{"P2_L1", "P2_R1", "P2_L2", "P2_R2"}));  // empty
    EXPECT_EQ(layout.groups.at("P2_System"), (Names{"P2_START", "MENU", "REWIND", "TRACKBALL"}));  // not an array
    // The links follow the new groups: P1_START now heads P1_Action's P1_Z.
    EXPECT_EQ(layout.adjacency.at("P1_START"), (Names{"P1_C", "P1_L1", "P1_Z", "P2_START"}));
    // The file pushed P1_A out of its group, so it loses its links but keeps its entry.
    EXPECT_EQ(layout.adjacency.at("P1_A"), Names{});
    expect_undirected(layout);
}

TEST_F(LayoutFile, AdjacencyAddsLinksBothWaysAndNeverRemoves) {
    // P1_C lists one usable neighbour, twice, beside itself, an unknown name and a number. The
    // other entries have an unknown key, a value that is no array, and an empty list, which must
    // not clear the default links.
    const ButtonLayout layout = with(R"({
        "adjacency": {
            "P1_C": ["P1_A", "P1_C", "NOT_A_BUTTON", 3, "P1_A"],
            "GHOST": ["P1_B"],
            "P1_R2": "P1_B",
            "TRACKBALL": []
        }
    })");
    const ButtonLayout base = defaults();
    EXPECT_EQ(layout.groups, base.groups);
    EXPECT_EQ(layout.adjacency.at("P1_C"), (Names{"P1_A"}));
    EXPECT_EQ(layout.adjacency.at("P1_A"), (Names{"P1_B", "P1_C", "P1_START", "P1_X", "P1_Y"}));
    EXPECT_FALSE(layout.adjacency.count("GHOST"));
    // Everything else is as without the file.
    auto changed = layout.adjacency;
    // Undoes the two lists that the new link touched; if the rest equals the defaults, the bad
    // entries changed nothing.
    changed.at("P1_C") = {};
    changed.at("P1_A") = base.adjacency.at("P1_A");
    EXPECT_EQ(changed, base.adjacency);
    expect_undirected(layout);

    EXPECT_EQ(with(R"({"adjacency": ["P1_A", "P1_B"]})").adjacency, base.adjacency);  // not an object
}

TEST_F(LayoutFile, UnusableFilesGiveTheDefaults) {
    const ButtonLayout base = defaults();
    // The first text is cut off and the second is empty, so neither parses; the others are valid
    // JSON whose top level is not an object.
    for (const char* text : {"{ \"groups\": {\"P1_Action\": [\"P1_C\"] ", "", "[1, 2]", "\"text\"", "null", "42"}) {
        const ButtonLayout layout = with(text);
        EXPECT_EQ(layout.groups, base.groups) << text;
        EXPECT_EQ(layout.adjacency, base.adjacency) << text;
        // The file still holds the text that with() wrote just above.
        EXPECT_EQ(load_layout_config(file), json::object()) << text;
    }
    EXPECT_EQ(load_layout_config(dir.path()), json::object());  // a folder, not a file
    write_text(file, R"({"groups": {}, "x": 1})");
    // The loader hands back the whole object, unknown keys included; picking out the usable parts
    // is left to the builder.
    EXPECT_EQ(load_layout_config(file), json::parse(R"({"groups": {}, "x": 1})"));
}

TEST_F(LayoutFile, GroupsThatAreNotAnObjectAreAnError) {
    // A null counts as given, not as absent. This is stricter than for "adjacency", where a value
    // of the wrong type is ignored.
    for (const char* text : {R"({"groups": null})", R"({"groups": ["P1_A"]})", R"({"groups": "P1_A"})"})
        EXPECT_THROW(with(text), std::runtime_error) << text;
}

TEST(LayoutFileLocation, ReadOnlyFromTheEffectsFolderOfTheAssets) {
    TempDir root;
    override_app_root_for_tests(root.path());
    EXPECT_EQ(DEFAULT_LAYOUT_FILE(), root / "assets" / "effects" / "layout_config.json");
    // The layout designer's file of the same name in the assets folder is not this one.
    write_text(root / "assets" / "layout_config.json", R"({"adjacency": {"P1_C": ["P1_Z"]}})");
    // Without a path the builder reads the default file, which does not exist yet, so the link
    // from P1_C to P1_Z must not show up.
    EXPECT_EQ(build_button_layout(fxtest::deck25()).adjacency.at("P1_C"), Names{});

    const std::string text = R"({"adjacency": {"P1_C": ["P1_A"]}})";
    write_text(DEFAULT_LAYOUT_FILE(), text);
    // The same call now finds the file written since, so the earlier miss was not remembered.
    EXPECT_EQ(build_button_layout(fxtest::deck25()).adjacency.at("P1_C"), (Names{"P1_A"}));
    EXPECT_EQ(vx::testing::read_text(DEFAULT_LAYOUT_FILE()), text);  // read, never rewritten
}
