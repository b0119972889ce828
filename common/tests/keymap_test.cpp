/*
 * Checks how a keymap's display name becomes a file name, how that file is found inside a folder,
 * and how colours in keymap files are read. The tests write small JSON files into a temporary
 * folder and compare results exactly. Lookup by name hands back one file's controls as written,
 * while the folder reader turns several folders into a list with normalised colour strings.
 */
#include <gtest/gtest.h>

#include "vx/keymap.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::TempDir;
using vx::testing::write_text;

// Other characters are dropped, not replaced, and blanks at the ends are trimmed: "P1: Fight"
// gives "P1 Fight.json". Different names can therefore share a file, as "" and "#!?" both fall
// back to ButtonMap.json.
TEST(KeymapFileName, KeepsLettersDigitsAndInnerBlanks) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Neo Map #2!", "Neo Map 2.json"},
        {"P1: Fight", "P1 Fight.json"},
        {"  Spaced   Out  ", "Spaced   Out.json"},
        {"#!?", "ButtonMap.json"},
        {"", "ButtonMap.json"},
        {"Caf\xc3\xa9 Bleu", "Caf Bleu.json"},
        {"../../etc/passwd", "etcpasswd.json"},
        {"C:\\maps\\evil", "Cmapsevil.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(keymap_file_name(c.name), c.file) << c.name;
}

TEST(KeymapPath, RefusesAnythingButOneComponentInsideTheFolder) {
    TempDir dir;
    const fs::path folder = dir / "maps";
    fs::create_directories(folder);
    // The file does not exist yet: a path is given for any acceptable name, so a value here does
    // not mean there is something to read.
    EXPECT_TRUE(keymap_path_in(folder, "Neo Map 2.json").has_value());
    for (const char* bad : {"", ".", "..", "../x.json", "a/b.json", "a\\b.json", "C:x.json", "x\x01.json"})
        EXPECT_FALSE(keymap_path_in(folder, bad).has_value()) << bad;

    // A link inside the folder that leads out of it is refused too.
    write_text(dir / "outside.json", R"({"controls": {"P1_A": "1,2,3"}})");
    // The link's target exists and holds valid controls, so only its place outside the folder can
    // explain the refusals below.
    fs::create_symlink(dir / "outside.json", folder / "Link.json");
    EXPECT_FALSE(keymap_path_in(folder, "Link.json").has_value());
    EXPECT_FALSE(find_keymap_by_file_name("Link", {folder}).has_value());
}

TEST(DispatcherKeymapLookup, ByWritersFileNameInFolderOrder) {
    TempDir dir;
    const fs::path ws = dir / "workstation", km = dir / "keymaps";
    write_text(ws / "P1 Fight.json", R"({"name": "P1: Fight", "controls": {"P1_A": "255,0,0|0,0,0"}})");
    write_text(km / "P1 Fight.json", R"({"controls": {"P1_A": "0,0,255"}})");
    write_text(km / "Bare.json", R"({"P1_B": [1, 2, 3], "MENU": "#ffffff"})");
    // Text that does not parse, or a list as in List.json, passes the search on to the next
    // folder. An object ends it, even with empty controls.
    write_text(ws / "Broken.json", "{not json");
    write_text(km / "Broken.json", R"({"controls": {"P2_A": "9,9,9"}})");
    write_text(ws / "Empty.json", R"({"controls": {}, "leds": {"P1_A": {"primary": [1, 2, 3]}}})");
    write_text(km / "Empty.json", R"({"controls": {"P1_A": "5,5,5"}})");
    write_text(ws / "List.json", "[1, 2]");
    write_text(km / "List.json", R"({"controls": {"P1_C": "7,7,7"}})");
    const std::vector<fs::path> folders = {ws, km};

    EXPECT_EQ(find_keymap_by_file_name("P1: Fight", folders), json::parse(R"({"P1_A": "255,0,0|0,0,0"})"));
    // Without a "controls" member the whole object counts as the controls, and its values keep
    // their written form.
    EXPECT_EQ(find_keymap_by_file_name("Bare", folders), json::parse(R"({"P1_B": [1, 2, 3], "MENU": "#ffffff"})"));
    EXPECT_EQ(find_keymap_by_file_name("Broken", folders), json::parse(R"({"P2_A": "9,9,9"})"));
    EXPECT_EQ(find_keymap_by_file_name("List", folders), json::parse(R"({"P1_C": "7,7,7"})"));
    EXPECT_FALSE(find_keymap_by_file_name("Empty", folders).has_value());  // first object wins, and it is empty
    EXPECT_FALSE(find_keymap_by_file_name("Missing", folders).has_value());
    EXPECT_FALSE(find_keymap_by_file_name("../keymaps/Bare", {ws}).has_value());  // no way out of a folder
}

TEST(DesktopKeymapReader, ShapesNamesAndFolderPrecedence) {
    TempDir dir;
    const fs::path ws = dir / "workstation", km = dir / "keymaps";
    // Channels are cut to whole numbers and clamped to 0..255, and a fourth is ignored: [300, -5,
    // 7.9, 1] becomes "255,0,7". Unreadable values become black.
    write_text(ws / "a.json", R"({"name": "  Shared  ", "controls": {"P1_A": "1,1,1|2,2,2", "P1_B": [300, -5, 7.9, 1],
                                  "P1_C": {"x": 1}, "P1_X": [1, 2]}})");
    write_text(km / "b.JSON", R"({"name": "Shared", "controls": {"P1_A": "9,9,9"}})");
    // Empty controls make the reader turn to "leds". "bad" is skipped without leaving a gap, and
    // P2_A's lone primary is padded with black to four slots.
    write_text(km / "Profile.json", R"({"controls": {}, "leds": {
        "P1_A": {"colors": ["#FF0000", "bad", [0, 0, 255], "10,20,30", "40,50,60"]},
        "P2_A": {"colors": [], "primary": "0,255,0"},
        "P3_A": "not a record"}})");
    write_text(km / "Bare.json", R"({"P1_A": "255,0,0"})");
    write_text(km / "Broken.json", "{");
    write_text(km / "notes.txt", R"({"controls": {"P1_A": "1,2,3"}})");

    const std::vector<Keymap> maps = read_keymap_folders({ws, km, dir / "missing"});
    // Bare.json is not listed here, though the lookup by name accepts that shape.
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].name, "Shared");
    EXPECT_EQ(maps[0].path, ws / "a.json");
    EXPECT_EQ(maps[0].controls,
              json::parse(R"({"P1_A": "1,1,1|2,2,2", "P1_B": "255,0,7", "P1_C": "0,0,0", "P1_X": "0,0,0"})"));
    EXPECT_EQ(maps[1].name, "Profile");  // no name field: the file name
    EXPECT_EQ(maps[1].controls, json::parse(R"({"P1_A": "255,0,0|0,0,255|10,20,30|40,50,60",
                                                "P2_A": "0,255,0|0,0,0|0,0,0|0,0,0"})"));
}

// An unreadable value gives no colour rather than black, so callers can tell the two apart.
TEST(RgbSlot, DesktopColourForms) {
    const struct {
        const char* value;
        std::optional<vx::Rgb> rgb;
    } cases[] = {
        {R"("#0aFf10")", vx::Rgb{10, 255, 16}},
        {R"(" 1.9, 300 ,-4,99")", vx::Rgb{1, 255, 0}},
        {R"([1, 2, 3])", vx::Rgb{1, 2, 3}},
        {R"("#12345g")", std::nullopt},
        {R"("1,2")", std::nullopt},
        {R"("1,x,3")", std::nullopt},
        {R"("red")", std::nullopt},
        {R"([1, 2])", std::nullopt},
        {R"(7)", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(coerce_rgb_slot(json::parse(c.value)), c.rgb) << c.value;
}
