/*
 * Runs DeckStore against a real temporary folder tree: which deck is chosen, which paths a
 * selection carries, how designs and layouts are read, and what a save writes or refuses. Tests
 * that touch files make a DeckRoot first, which redirects the application root, and then a store
 * on its assets folder. _select_deck turns a name into a DeckSelection, and loading and saving
 * work from the paths in it. Saves return an optional error text, so nullopt means success.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DeckStore.hpp"
#include "vx/file_lock.hpp"
#include "deck_fixture.hpp"
#include "lock_holder.hpp"

namespace vx::app {
namespace {

using testing::DeckRoot;

// One row of the table below. A null pointer leaves the file unwritten, which is a different case
// from a file holding an empty object.
struct ChoiceCase {
    const char* name;
    const char* deck_config;   // nullptr: no file
    const char* layout_config; // nullptr: no file
    const char* expected;
};

// The older file is consulted when the choice file is unreadable, a list or an empty object. An
// object with something in it settles the matter even without a usable key: {"x": 1} gives Vyra
// although the older file says 4P. Names are trimmed, and one that could act as a path gives Vyra.
// No folder named Mine exists here, so the name is returned without a look at the disk.
TEST(DeckStoreChoice, ReadsTheChoiceFileThenTheOlderOne) {
    const std::vector<ChoiceCase> cases{
        {"no files", nullptr, nullptr, "Vyra"},
        {"empty deck value, older not consulted", R"({"deck": ""})", R"({"template": "4P"})", "Vyra"},
        {"object without deck or template", R"({"x": 1})", R"({"template": "4P"})", "Vyra"},
        {"empty object consults older", "{}", R"({"template": "4P"})", "4P"},
        {"unreadable consults older", "{not json", R"({"template": "4P"})", "4P"},
        {"list consults older", "[1, 2]", R"({"template": "4P"})", "4P"},
        {"older not an object", "{}", R"(["4P"])", "Vyra"},
        {"template in the choice file", R"({"template": "4P"})", nullptr, "4P"},
        {"deck wins over template", R"({"deck": " Mine ", "template": "4P"})", nullptr, "Mine"},
        {"parent folder", R"({"deck": "../x"})", nullptr, "Vyra"},
        {"absolute path", R"({"deck": "/etc"})", nullptr, "Vyra"},
        {"nested name", R"({"deck": "a/b"})", nullptr, "Vyra"},
        {"backslash", R"({"deck": "a\\b"})", nullptr, "Vyra"},
        {"dot", R"({"deck": "."})", nullptr, "Vyra"},
        {"drive", R"({"deck": "C:"})", nullptr, "Vyra"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each row keeps the files of one case from deciding the next.
        DeckRoot root;
        if (c.deck_config) root.write(root.config() / "deck_config.json", std::string(c.deck_config));
        if (c.layout_config) root.write(root.assets() / "layout_config.json", std::string(c.layout_config));
        const DeckStore store(root.assets());
        EXPECT_EQ(store._load_layout_config(), c.expected);
    }
}

TEST(DeckStoreChoice, UnsafeNamesReachNothingOutsideTheDecksFolder) {
    DeckRoot root;
    const DeckStore store(root.assets());
    // Has to exist, so that a name which did reach it could leave a file there for the is_empty
    // checks to find.
    fs::create_directories(root.root() / "outside");
    for (const char* bad : {"../outside", "/tmp", "", " ", ".", "..", "a/b", "..\\x"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(store._deck_dir(bad).empty());
        const DeckFolder f = store.checked_deck_dir(bad);
        EXPECT_FALSE(f);
        EXPECT_EQ(f.error, "Invalid deck name.");
        EXPECT_TRUE(store.write_layout(bad, LayoutMap{}, LayoutIndent::new_deck).has_value());
    }
    // A deck folder that is a link to elsewhere is refused for changes.
    fs::create_directory_symlink(root.root() / "outside", root.decks() / "Linked");
    EXPECT_FALSE(store.checked_deck_dir("Linked"));
    // Selecting the linked deck still works, so the refusal has to come from the save.
    DeckSelection linked = store._select_deck("Linked");
    ASSERT_EQ(linked.deck, "Linked");
    EXPECT_EQ(store.save_layout(linked, LayoutMap{}, DeckDesign{}), std::optional<std::string>("Invalid deck name."));
    EXPECT_TRUE(fs::is_empty(root.root() / "outside"));

    // A selection whose paths were not made by the store writes nothing either.
    DeckSelection forged = store._select_deck("Vyra");
    // The deck name stays valid and just this path is changed, so a save that checked the name
    // alone would write outside.
    forged.layout_write_path = root.root() / "outside" / "layout.json";
    EXPECT_TRUE(store.save_layout(forged, LayoutMap{}, DeckDesign{}).has_value());
    EXPECT_TRUE(fs::is_empty(root.root() / "outside"));
    // A valid name passes although its folder does not exist yet.
    EXPECT_TRUE(store.checked_deck_dir("Fresh"));
}

// Punctuation and underscores are dropped, not turned into blanks; after that, runs of white space
// shrink to one blank and the ends are trimmed. "a _ b" loses its underscore and then has two
// blanks to merge. Letters outside ASCII are kept, which the escaped UTF-8 bytes check.
TEST(DeckStoreNames, CleaningKeepsLettersDigitsAndSingleBlanks) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  My__Deck-1.0 ", "MyDeck10"},
        {" _ __ ", ""},
        {"Big   Red\tDeck", "Big Red Deck"},
        {"a _ b", "a b"},
        {"../x", "x"},
        {"C:\\decks/1", "Cdecks1"},
        {"Dé\xC3\xA7k 2", "D\xC3\xA9\xC3\xA7k 2"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(_sanitize_deck_dir_name(in), out) << in;
}

// TRACKBALL counts anywhere in the id, as X_TRACKBALL_Y shows.
TEST(DeckStoreNames, DefaultLabelPlacement) {
    const std::vector<std::pair<const char*, const char*>> cases{
        {"TRACKBALL", "NONE"}, {"P1_START", "INSIDE"}, {"MENU", "INSIDE"},   {"REWIND_ALT", "INSIDE"},
        {"P2_X", "ABOVE"},     {"P1_Z", "ABOVE"},      {"P1_A", "BELOW"},    {"L_FLIPPER", "BELOW"},
        {"ADMIN3", "BELOW"},   {"X_TRACKBALL_Y", "NONE"}};
    for (const auto& [id, type] : cases) EXPECT_EQ(_default_label_type(id), type) << id;
    // The length and both ends are checked, which catches an id added, dropped or moved at either
    // end without repeating the list.
    EXPECT_EQ(DEFAULT_BUTTON_IDS.size(), 22u);
    EXPECT_EQ(default_button_ids().front(), "P1_A");
    EXPECT_EQ(default_button_ids().back(), "R_NUDGE");
}

// Folders named after a built-in deck do not list it twice or move it. Upper case sorts before
// lower case, so "A" precedes "a", and a plain file is no deck.
TEST(DeckStoreListing, BuiltInsFirstThenFoldersInCodePointOrder) {
    DeckRoot root;
    for (const char* d : {"b", "A", "a", "4P", "Vyra"}) fs::create_directories(root.decks() / d);
    root.write(root.decks() / "not-a-folder", std::string("x"));
    const DeckStore store(root.assets());
    EXPECT_EQ(store._list_decks(), (std::vector<std::string>{"Vyra", "4P", "A", "a", "b"}));

    // With the whole folder gone, listing still returns the built-ins and does not fail.
    fs::remove_all(root.decks());
    EXPECT_EQ(store._list_decks(), (std::vector<std::string>{"Vyra", "4P"}));
}

TEST(DeckStoreSelection, BuiltInCustomStandInAndMissing) {
    DeckRoot root;
    root.picture(root.assets() / "Consol.png", 30, 20);
    root.picture(root.assets() / "4PlayerDeck.jpg", 30, 20, "JPG");
    // The folder's own background is expected to win over the 4PlayerDeck.jpg in the assets.
    root.picture(root.decks() / "4P" / "background.jpeg", 10, 10);
    // With both suffixes present the .png is expected, whichever was written first.
    root.picture(root.decks() / "Mine" / "background.jpg", 10, 10);
    root.picture(root.decks() / "Mine" / "background.png", 10, 10);
    fs::create_directories(root.decks() / "Bare");
    const DeckStore store(root.assets());

    const DeckSelection vyra = store._select_deck("");
    EXPECT_EQ(vyra.deck, "Vyra");
    EXPECT_FALSE(vyra.custom);
    EXPECT_EQ(vyra.picture, root.assets() / "Consol.png");
    // In order of preference. Neither file exists here, so the paths are listed without being
    // tested.
    EXPECT_EQ(vyra.layout_read_paths,
              (std::vector<fs::path>{root.decks() / "Vyra" / "layout.json", root.assets() / "layout.json"}));

    const DeckSelection four = store._select_deck(" 4P ");
    EXPECT_EQ(four.template_name, "4P");
    EXPECT_EQ(four.picture, root.decks() / "4P" / "background.jpeg");
    EXPECT_EQ(four.design_path, root.decks() / "4P" / "design.json");

    const DeckSelection mine = store._select_deck("Mine");
    EXPECT_TRUE(mine.custom);
    // A deck that is not built in carries Vyra as its template, and that is the name the older
    // choice file receives on a save.
    EXPECT_EQ(mine.template_name, "Vyra");
    EXPECT_EQ(mine.picture, root.decks() / "Mine" / "background.png");

    // A listed folder without a picture is still edited and saved as itself.
    const DeckSelection bare = store._select_deck("Bare");
    EXPECT_EQ(bare.deck, "Bare");
    EXPECT_TRUE(bare.stand_in_picture);
    EXPECT_EQ(bare.picture, root.assets() / "Consol.png");
    EXPECT_EQ(bare.layout_write_path, root.decks() / "Bare" / "layout.json");
    LayoutMap layout;
    // The fields are rel_x, rel_y, rel_r, label_type, led_enabled and label.
    layout.set_record("P1_A", LayoutRecord{0.1, 0.2, 0.03, "BELOW", true, ""});
    ASSERT_EQ(store.save_layout(bare, layout, store._load_existing_design(bare)), std::nullopt);
    EXPECT_TRUE(fs::exists(root.decks() / "Bare" / "layout.json"));
    // A save also makes the deck the chosen one, in both files: the newer gets the deck's name,
    // the older its template.
    EXPECT_EQ(root.read_json(root.config() / "deck_config.json"), json({{"deck", "Bare"}}));
    EXPECT_EQ(root.read_json(root.assets() / "layout_config.json"), json({{"template", "Vyra"}}));

    // Unlike Bare, this name has no folder at all, so the selection becomes Vyra itself.
    EXPECT_EQ(store._select_deck("Missing").deck, "Vyra");
}

// Ids are taken whole or not at all: the 2 in ["A", 2] brings back the default list, as an empty
// list does. Props are judged one by one, so JOY1 survives between two bad items, but an object in
// place of the list gives none.
TEST(DeckStoreDesign, ButtonIdsAndPropsAreReadTolerantly) {
    DeckRoot root;
    const DeckStore store(root.assets());
    const fs::path design = root.decks() / "Vyra" / "design.json";
    struct Case {
        const char* text;
        std::vector<std::string> ids;
        std::vector<std::string> props;
    };
    const std::vector<Case> cases{
        {R"({"button_ids": [], "props": [1, {"id": "JOY1", "kind": "JOYSTICK"}, "x"]})", default_button_ids(),
         {"JOY1"}},
        {R"({"button_ids": ["A", 2]})", default_button_ids(), {}},
        {R"({"button_ids": ["A", "B"], "props": {"id": "JOY1"}})", {"A", "B"}, {}},
        {R"(["not", "an", "object"])", default_button_ids(), {}},
        {"{broken", default_button_ids(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        root.write(design, std::string(c.text));
        // Selecting reads the button ids, so the design must be on disk by now. The props come
        // from a separate load.
        const DeckSelection s = store._select_deck("Vyra");
        EXPECT_EQ(s.button_ids, c.ids);
        std::vector<std::string> props;
        for (const auto& p : store._load_existing_design(s).props) props.push_back(p.id);
        EXPECT_EQ(props, c.props);
    }
}

TEST(DeckStoreSave, BuiltInDeckSaveWritesItsFolderAndKeepsTheAssets) {
    DeckRoot root;
    // rel_y is left out on purpose and has to read as 0.
    const std::string assets_layout = R"({"P1_A": {"rel_x": 0.5}})";
    root.write(root.assets() / "layout.json", assets_layout);
    root.write(root.decks() / "Vyra" / "design.json",
               std::string(R"({"deck": "Vyra", "native_size": [2638, 1600], "extra": 1})"));
    const DeckStore store(root.assets());
    const DeckSelection s = store._select_deck("Vyra");
    // The deck's folder has no layout.json yet, so this load falls through to the copy in the
    // assets.
    LayoutMap layout = store.load_existing_layout(s);
    ASSERT_TRUE(layout.record("P1_A"));
    EXPECT_EQ(layout.record("P1_A")->rel_y, 0.0);

    ASSERT_EQ(store.save_layout(s, layout, store._load_existing_design(s)), std::nullopt);
    // Compared as text, so that even a mere reformatting of the assets file would fail.
    EXPECT_EQ(root.read(root.assets() / "layout.json"), assets_layout);
    const std::string saved = root.read(root.decks() / "Vyra" / "layout.json");
    // The first 14 characters reach past the key and show an indent of four.
    EXPECT_EQ(saved.substr(0, 14), "{\n    \"P1_A\": ");
    const json design = root.read_json(root.decks() / "Vyra" / "design.json");
    // native_size survives the save, while the key "extra" is dropped.
    EXPECT_EQ(design, json::parse(R"({"deck": "Vyra", "button_ids": )" + json(default_button_ids()).dump() +
                                  R"(, "props": [], "native_size": [2638, 1600]})"));
    EXPECT_EQ(root.read_json(root.assets() / "layout_config.json"), json({{"template", "Vyra"}}));
}

TEST(DeckStoreSave, ASaveWhileAnotherProgramWritesTheDesignSaysSoAndKeepsIt) {
    // The design is re-read for what the deck viewer put in it; another
    // writer between that look and the rename would have its save undone.
    DeckRoot root;
    const fs::path design = root.decks() / "Vyra" / "design.json";
    const std::string kept = R"({"deck": "Vyra", "native_size": [2638, 1600]})";
    root.write(design, kept);
    const DeckStore store(root.assets());
    const DeckSelection s = store._select_deck("Vyra");
    const auto wait = file_lock_wait();
    // A short wait lets the blocked save give up after 200 ms. The setting outlives this test, so
    // the earlier value is put back at the end.
    set_file_lock_wait(std::chrono::milliseconds(200));
    {
        // Holds the design's lock until the closing brace; the same save has to succeed after it.
        vx::testing::LockHolder other(design);
        const auto error = store.save_layout(s, store.load_existing_layout(s), store._load_existing_design(s));
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(design.string()), std::string::npos) << *error;
        EXPECT_NE(error->find("another program is writing it"), std::string::npos) << *error;
        EXPECT_EQ(root.read(design), kept);
        // The save stops at the locked design before it records a choice, so the chosen deck does
        // not change.
        EXPECT_FALSE(fs::exists(root.config() / "deck_config.json"));
    }
    EXPECT_EQ(store.save_layout(s, store.load_existing_layout(s), store._load_existing_design(s)), std::nullopt);
    EXPECT_EQ(root.read_json(design)["native_size"], json::parse("[2638, 1600]"));
    set_file_lock_wait(wait);
}

// Covers three promises of a save: keys and entries it does not understand are kept, an edited
// record changes just its own fields, and an unreadable layout is copied aside before it is
// replaced.
TEST(DeckStoreSave, RecordEditsKeepOtherKeysAndUnreadableFilesAreBackedUp) {
    DeckRoot root;
    const fs::path file = root.decks() / "Vyra" / "layout.json";
    root.write(file, std::string("{this is not json"));
    const DeckStore store(root.assets());
    const DeckSelection s = store._select_deck("Vyra");

    LayoutMap layout = LayoutMap::from_json(json::parse(
        R"({"P1_A": {"glow": 3, "rel_x": 0.1, "label": "Jab"}, "P1_B": "not an object"})"));
    // A copy: the edits reach the layout through set_record below.
    LayoutRecord r = *layout.record("P1_A");
    EXPECT_EQ(r.label, "Jab");
    r.rel_x = 0.25;
    // An empty label takes the key out of the saved record; it is not written as empty text.
    r.label.clear();
    layout.set_record("P1_A", r);
    // Without a label type, the saved record gets BELOW.
    layout.set_record("NEW", LayoutRecord{0.5, 0.5, 0.01, std::nullopt, false, "New"});
    ASSERT_EQ(store.save_layout(s, layout, DeckDesign{}), std::nullopt);

    const json saved = root.read_json(file);
    // Both sides are parsed and dumped again, so the file's indentation plays no part here. "glow"
    // and the text under P1_B must come through unchanged.
    EXPECT_EQ(saved.dump(), json::parse(R"({"P1_A": {"glow": 3, "rel_x": 0.25, "rel_y": 0.0, "rel_r": 0.0,
        "label_type": "BELOW", "led_enabled": true}, "P1_B": "not an object",
        "NEW": {"rel_x": 0.5, "rel_y": 0.5, "rel_r": 0.01, "label_type": "BELOW", "led_enabled": false,
        "label": "New"}})").dump());
    int backups = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind("layout.json.bak-", 0) == 0) {
            ++backups;
            EXPECT_EQ(root.read(e.path()), "{this is not json");
        }
    EXPECT_EQ(backups, 1);

    // The wizard's and NEW DECK's layouts are indented by 2.
    ASSERT_EQ(store.write_layout("Fresh", layout, LayoutIndent::new_deck), std::nullopt);
    // Twelve characters are enough here, as the indent is two shorter than in a save.
    EXPECT_EQ(root.read(root.decks() / "Fresh" / "layout.json").substr(0, 12), "{\n  \"P1_A\": ");
}

TEST(DeckStoreVirtualDeck, ReadingRulesOfTheVirtualDeck) {
    DeckRoot root;
    root.picture(root.assets() / "Consol.png", 30, 20);
    root.picture(root.decks() / "Vyra" / "background.png", 10, 10);
    root.picture(root.decks() / "Mine" / "background.jpeg", 10, 10);
    fs::create_directories(root.decks() / "Bare");
    const DeckStore store(root.assets());
    // One store serves the whole test while the choice file is rewritten under it, so a choice
    // remembered from an earlier call would show up as a failure.
    const auto choose = [&](const std::string& deck) {
        root.write(root.config() / "deck_config.json", json({{"deck", deck}}));
        return store.virtual_deck_choice();
    };

    VirtualDeckChoice c = choose("Vyra");
    EXPECT_EQ(c.picture, root.decks() / "Vyra" / "background.png");
    // The Vyra folder has no layout yet, so the path points into the assets, even though no file
    // exists there either.
    EXPECT_EQ(c.layout_path, root.assets() / "layout.json");

    c = choose("Mine");
    EXPECT_EQ(c.deck_name, "Mine");
    EXPECT_EQ(c.picture, root.decks() / "Mine" / "background.jpeg");
    // Mine has a picture, and its own layout path is given although that file is missing.
    EXPECT_EQ(c.layout_path, root.decks() / "Mine" / "layout.json");

    // Fallbacks use the built-in picture, never the Vyra folder's override.
    c = choose("Missing");
    EXPECT_EQ(c.deck_name, "Vyra");
    EXPECT_EQ(c.picture, root.assets() / "Consol.png");
    // Unlike the picture, the fallback layout may come from the Vyra folder.
    root.write(root.decks() / "Vyra" / "layout.json", std::string("{}"));
    EXPECT_EQ(choose("Missing").layout_path, root.decks() / "Vyra" / "layout.json");

    // Bare keeps its name but has neither picture nor layout. It borrows the layout just written
    // for Vyra until it gets one of its own.
    c = choose("Bare");
    EXPECT_EQ(c.deck_name, "Bare");
    EXPECT_EQ(c.picture, root.assets() / "Consol.png");
    EXPECT_EQ(c.layout_path, root.decks() / "Vyra" / "layout.json");
    root.write(root.decks() / "Bare" / "layout.json", std::string("{}"));
    EXPECT_EQ(choose("Bare").layout_path, root.decks() / "Bare" / "layout.json");
}

TEST(DeckStorePictures, OpenByContentAndResolveCandidates) {
    DeckRoot root;
    // A JPEG stored under a PNG name (SET BG copies bytes as they are).
    root.picture(root.decks() / "Vyra" / "background.png", 12, 8, "JPG");
    EXPECT_EQ(open_picture(root.decks() / "Vyra" / "background.png").size(), QSize(12, 8));
    root.write(root.decks() / "Vyra" / "broken.png", std::string("not a picture"));
    // Unreadable content and a missing file both give a null image, so callers have a single check
    // to make.
    EXPECT_TRUE(open_picture(root.decks() / "Vyra" / "broken.png").isNull());
    EXPECT_TRUE(open_picture(root.decks() / "nothing.png").isNull());

    root.picture(root.assets() / "console.png", 4, 4);
    // Candidates are tried in order, and the third is the first one that exists.
    EXPECT_EQ(_resolve_asset_image(root.assets(), {"Consol.png", "Console.png", "console.png"}),
              root.assets() / "console.png");
    // With no candidate on disk the first is returned, so the result is a path to a missing file
    // and not an empty path.
    EXPECT_EQ(_resolve_asset_image(root.assets(), {"Nope.png", "Nada.png"}), root.assets() / "Nope.png");
    EXPECT_EQ(_resolve_assets_dir(root.assets()), root.assets());
}

}  // namespace
}  // namespace vx::app
