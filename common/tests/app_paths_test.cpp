/*
 * Checks where the application keeps its files and how files from older locations are brought
 * there. The path functions work from one application root, which the fixture points at a
 * temporary folder before each test body. A migration test lays out old and new files, runs
 * migrate_legacy_runtime_files, then reads back both sides, since what stays behind matters as
 * much as what moves.
 */
#include <gtest/gtest.h>

#include "vx/app_paths.hpp"
#include "vx/json_io.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::read_text;
using vx::testing::TempDir;
using vx::testing::write_text;

namespace {
// Each test works in a root of its own.
struct RootFixture : ::testing::Test {
    TempDir root;
    // Must run before any path function is called, or the test would read and move files under
    // some other root.
    void SetUp() override { override_app_root_for_tests(root.path()); }
    fs::path r(const std::string& rel) const { return root / rel; }
};
}  // namespace

// The `_internal` folder wins once it holds assets. With it gone the choice falls back to the
// program's own folder, which is also the answer when nothing is found.
TEST(AppRoot, ChoosesInternalThenExecutableFolder) {
    TempDir exe;
    EXPECT_EQ(choose_app_root(exe.path()), exe.path());  // neither holds data nor assets
    fs::create_directories(exe / "_internal" / "assets");
    EXPECT_EQ(choose_app_root(exe.path()), exe / "_internal");
    fs::remove_all(exe / "_internal");
    fs::create_directories(exe / "data");
    EXPECT_EQ(choose_app_root(exe.path()), exe.path());
}

using AppPaths = RootFixture;

TEST_F(AppPaths, NamesEveryFileBelowTheDataFolder) {
    EXPECT_EQ(settings_file(), r("data/config/vx_settings.json"));
    EXPECT_EQ(controller_config_file(), r("data/config/controller_config.json"));
    EXPECT_EQ(deck_config_file(), r("data/config/deck_config.json"));
    EXPECT_EQ(fx_library_file(), r("data/library/VX_FXLibrary.json"));
    EXPECT_EQ(workstation_buttonmap_dir(), r("data/workstation/buttonmaps"));
    EXPECT_EQ(profile_file("Default.json"), r("data/profiles/Default.json"));
    EXPECT_FALSE(fs::exists(r("data")));  // naming touches nothing
    ensure_runtime_dirs();
    for (const char* d : {"data/config", "data/games", "data/library", "data/profiles", "data/keymaps",
                          "data/workstation/buttonmaps", "data/decks"})
        EXPECT_TRUE(fs::is_directory(r(d))) << d;
    // The log folder is not among those that ensure_runtime_dirs makes.
    EXPECT_FALSE(fs::exists(r("data/logs")));
}

// Files are added from the weakest choice to the strongest, so each write must change the answer:
// the shipped seed, then the legacy file, then V3.
TEST_F(AppPaths, GameDatabaseChoiceOrder) {
    const auto v3 = r("data/games/VX_GameData_V3.json");
    const auto legacy = r("data/games/VX_GameData.json");
    const auto seed = r("assets/VX_GameData_V3.json");
    EXPECT_EQ(game_db_file(), legacy);  // nothing exists: the missing legacy path
    write_text(seed, "{}");
    EXPECT_EQ(game_db_file(), seed);
    write_text(legacy, "{}");
    EXPECT_EQ(game_db_file(), legacy);
    write_text(v3, "{}");
    EXPECT_EQ(game_db_file(), v3);
}

// A file moves only while its destination is free; otherwise both copies stay as they are. The
// test makes neither data/games nor data/workstation beforehand, so the migration has to create
// the folders it moves into.
TEST_F(AppPaths, MigrationMovesLegacyFilesButNeverOverwrites) {
    write_text(r("vx_settings.json"), "old settings");
    write_text(r("data/config/vx_settings.json"), "new settings");  // destination exists
    write_text(r("VX_GameData.json"), "{}");
    write_text(r("VX_WorkstationLibrary.json"), "ws");
    write_text(r("default.json"), "profile");
    write_text(r("last_profile.cfg"), "/somewhere/x.json");

    migrate_legacy_runtime_files();

    EXPECT_EQ(read_text(r("vx_settings.json")), "old settings");  // stays, both remain
    EXPECT_EQ(read_text(r("data/config/vx_settings.json")), "new settings");
    EXPECT_FALSE(fs::exists(r("VX_GameData.json")));
    EXPECT_TRUE(fs::exists(r("data/games/VX_GameData.json")));  // the legacy name, not V3
    EXPECT_FALSE(fs::exists(r("data/games/VX_GameData_V3.json")));
    EXPECT_EQ(read_text(r("data/workstation/VX_WorkstationLibrary.json")), "ws");
    EXPECT_EQ(read_text(r("data/profiles/default.json")), "profile");
    EXPECT_EQ(read_text(r("data/config/last_profile.cfg")), "/somewhere/x.json");  // not rewritten
}

// Folders are merged file by file: a.json moves, while b.json stays because its name is taken, and
// the subfolder is not moved either. What is left keeps the old keymaps folder alive.
TEST_F(AppPaths, LegacyFolderMergeKeepsWhatCannotMove) {
    write_text(r("keymaps/a.json"), "A");
    write_text(r("keymaps/b.json"), "legacy B");
    write_text(r("data/keymaps/b.json"), "current B");
    fs::create_directories(r("keymaps/sub"));
    write_text(r("buttonmaps/c.json"), "C");

    migrate_legacy_runtime_files();

    EXPECT_EQ(read_text(r("data/keymaps/a.json")), "A");
    EXPECT_EQ(read_text(r("data/keymaps/b.json")), "current B");
    EXPECT_EQ(read_text(r("keymaps/b.json")), "legacy B");
    EXPECT_TRUE(fs::is_directory(r("keymaps/sub")));
    EXPECT_EQ(read_text(r("data/workstation/buttonmaps/c.json")), "C");
    EXPECT_FALSE(fs::exists(r("buttonmaps")));  // emptied, so removed
}

TEST_F(AppPaths, SeedCopyThenGameDbFindsTheV3File) {
    write_text(r("assets/VX_GameData_V3.json"), "{\"default\": {}}");
    migrate_legacy_runtime_files();
    // The path matters here, not just the content: without the copy, game_db_file would answer
    // with the seed under assets.
    EXPECT_EQ(game_db_file(), r("data/games/VX_GameData_V3.json"));
    EXPECT_EQ(read_text(game_db_file()), "{\"default\": {}}");
}

// The "default" and "!Demo" records are carried from the legacy database into an existing V3 one,
// converted on the way: the title is trimmed and the vendor becomes the developer.
TEST_F(AppPaths, SpecialRecordMerge) {
    const auto legacy = r("data/games/VX_GameData.json");
    const auto v3 = r("data/games/VX_GameData_V3.json");
    const std::string legacy_text =
        R"({"default": {"metadata": {"title": " Galaxy "}, "vendor": "Acme", "profile": {"events": {}}},
            "!Demo": {"controls": {"P1_A": "255,0,0"}}})";

    // A null "default" is replaced in place; a missing "!Demo" is appended; 2-space indentation.
    write_text(legacy, legacy_text);
    write_text(v3, R"({"default": null, "galaxyrun": {"vendor": "X"}})");
    migrate_legacy_runtime_files();
    const auto merged = _safe_load_json(v3);
    ASSERT_TRUE(merged.ok);
    std::vector<std::string> keys;
    for (auto it = merged.value.begin(); it != merged.value.end(); ++it) keys.push_back(it.key());
    // Order is part of the check: "default" keeps first place although its value was replaced, and
    // "!Demo" comes after the record that was already there.
    EXPECT_EQ(keys, (std::vector<std::string>{"default", "galaxyrun", "!Demo"}));
    EXPECT_EQ(merged.value["default"]["catalog"]["title"], "Galaxy");
    EXPECT_EQ(merged.value["default"]["catalog"]["developer"], "Acme");
    EXPECT_EQ(merged.value["!Demo"]["controls"]["P1_A"], "255,0,0");
    // The 15 characters are the brace, the line break, two blanks, the quoted key, the colon and a
    // blank, so any other indentation fails.
    EXPECT_EQ(read_text(v3).substr(0, 15), "{\n  \"default\": ");

    // A database that is a list, a number, or does not parse is left untouched.
    for (const std::string body : {"[1, 2]", "42", "{broken"}) {
        write_text(v3, body);
        migrate_legacy_runtime_files();
        EXPECT_EQ(read_text(v3), body);
    }
    // Both records present as objects: nothing is written.
    const std::string both = R"({"default": {"a": 1}, "!Demo": {}})";
    // The text is compact on purpose: a rewrite would indent it, so equal bytes show that the file
    // was not written again. An empty object counts as a present record.
    write_text(v3, both);
    migrate_legacy_runtime_files();
    EXPECT_EQ(read_text(v3), both);
}
