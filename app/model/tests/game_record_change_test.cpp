// The catalogue's operations on one record: the fields of a change applied
// to the record as the file holds it, a refused write that leaves the
// memory as it was, and one record per game whatever the case of its key.

#include <gtest/gtest.h>

#include "game_catalogue.hpp"
#include "lock_holder.hpp"
#include "record_change.hpp"
#include "vx/file_lock.hpp"
#include "vx/game_db.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

std::size_t backups_of(const std::filesystem::path& file) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
        n += e.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0;
    return n;
}

TEST(RecordChange, AppliesItsFieldsAndFindsTheFieldsChangedOnBothSides) {
    const json loaded = json::parse(R"({"vendor": "Capcom", "profile": {"lighting_policy": "AUTO"}, "rank": "1"})");
    RecordChange change{"sf2",
                        {field_set(loaded, json::json_pointer("/vendor"), "Capcom Co.", "vendor"),
                         field_set(loaded, json::json_pointer("/profile/lighting_policy"), "OFF", "lighting_policy"),
                         field_set(loaded, json::json_pointer("/metadata/players"), "2", "players")}};
    FieldChange removed;
    removed.path = json::json_pointer("/rank");
    change.fields.push_back(removed);
    FieldChange base;
    base.path = json::json_pointer("/catalog_base");
    base.value = json{{"title", "SF2"}};
    base.only_if_absent = true;
    change.fields.push_back(base);

    // Another writer changed the policy to another value, the vendor to the
    // same value, and a field this change leaves alone.
    json file = json::parse(R"({"vendor": "Capcom Co.", "profile": {"lighting_policy": "FX_ONLY"}, "rank": "1",
                                "catalog_base": {"title": "Theirs"}, "fx_id": "abc"})");
    const std::vector<FieldConflict> conflicts = conflicts_of(file, change);
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflicts[0].name, "lighting_policy");
    EXPECT_EQ(conflicts[0].mine, "OFF");
    EXPECT_EQ(conflicts[0].theirs, "FX_ONLY");

    RecordChange theirs = change;
    settle_conflict(theirs, conflicts[0], false);
    EXPECT_TRUE(conflicts_of(file, theirs).empty());
    json kept = file;
    apply_change(kept, theirs);
    EXPECT_EQ(kept, json::parse(R"({"vendor": "Capcom Co.", "profile": {"lighting_policy": "FX_ONLY"},
                                    "catalog_base": {"title": "Theirs"}, "fx_id": "abc", "metadata": {"players": "2"}})"));

    settle_conflict(change, conflicts[0], true);
    EXPECT_TRUE(conflicts_of(file, change).empty());
    apply_change(file, change);
    EXPECT_EQ(file["profile"]["lighting_policy"], "OFF");

    // A record that is not an object, or parents that are not: made objects.
    json odd = json::parse(R"({"profile": "x"})");
    apply_change(odd, change);
    EXPECT_EQ(odd["profile"], json({{"lighting_policy", "OFF"}}));
    EXPECT_EQ(odd["catalog_base"], json({{"title", "SF2"}}));
}

TEST(RecordChange, TheDifferenceOfTwoRecordsIsItsChangedLeaves) {
    const json before = json::parse(R"({"a": 1, "p": {"x": 1, "y": 2}, "gone": true})");
    const json after = json::parse(R"({"a": 1, "p": {"x": 1, "y": 3, "z": 4}, "new": [1]})");
    const RecordChange change = change_between("k", before, after, false);
    std::vector<std::string> paths;
    for (const FieldChange& f : change.fields) paths.push_back(f.path.to_string() + (f.value ? "" : " removed"));
    EXPECT_EQ(paths, (std::vector<std::string>{"/p/y", "/p/z", "/new", "/gone removed"}));
    json other = json::parse(R"({"a": 9, "p": {"x": 1, "y": 2}, "gone": true, "theirs": 1})");
    apply_change(other, change);
    EXPECT_EQ(other, json::parse(R"({"a": 9, "p": {"x": 1, "y": 3, "z": 4}, "theirs": 1, "new": [1]})"));
}

// The failed write of the first SAVE: nothing of it in memory, the file as
// it was; the second sees no other writer's value in its own edit.
TEST(GameRecordChange, ARefusedWriteLeavesTheCatalogueAsItWasAndIsNeverSavedElsewhere) {
    testing::TempDir dir;
    const std::filesystem::path file = dir / "VX_GameData_V3.json";
    testing::write_text(file, R"({"sf2": {"vendor": "Capcom"}})");
    const std::string bytes = testing::read_text(file);
    GameCatalogue games;
    games.load(file);
    std::vector<std::vector<std::string>> heard;
    games.changed = [&](const std::vector<std::string>& keys) { heard.push_back(keys); };
    const json loaded = games.db()["sf2"];
    const RecordChange edit{"sf2", {field_set(loaded, json::json_pointer("/vendor"), "Capcom Japan", "vendor")}};
    const RecordChange added{"ken", {field_set(json::object(), json::json_pointer("/vendor"), "Capcom", "vendor")}};

    const auto wait = file_lock_wait();
    set_file_lock_wait(std::chrono::milliseconds(100));
    {
        testing::LockHolder other(file);
        for (const RecordChange& change : {edit, added}) {
            const auto result = games.change(change, file);
            ASSERT_TRUE(result.error);
            EXPECT_NE(result.error->find("another program is writing it"), std::string::npos) << *result.error;
        }
        EXPECT_FALSE(games.remove("sf2", file).ok());
    }
    set_file_lock_wait(wait);
    EXPECT_EQ(games.db().whole(), json::parse(R"({"sf2": {"vendor": "Capcom"}})"));
    EXPECT_EQ(testing::read_text(file), bytes);
    EXPECT_TRUE(heard.empty());

    const auto again = games.change(edit, file);
    EXPECT_TRUE(again.ok());
    EXPECT_TRUE(again.conflicts.empty());
    EXPECT_EQ(games.change(added, file).key, "ken");
    EXPECT_EQ(load_game_db(file), json::parse(R"({"sf2": {"vendor": "Capcom Japan"}, "ken": {"vendor": "Capcom"}})"));
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"sf2"}, {"ken"}}));
}

// A field another program saved since the editor loaded the record, which
// this change also sets, is asked about; nothing is written until answered.
TEST(GameRecordChange, TheSameFieldSavedElsewhereIsAskedAboutAndOthersAreKept) {
    testing::TempDir dir;
    const std::filesystem::path file = dir / "VX_GameData_V3.json";
    testing::write_text(file, R"({"sf2": {"vendor": "Capcom", "rank": "1"}})");
    GameCatalogue mine, theirs;
    mine.load(file);
    theirs.load(file);
    const json loaded = mine.db()["sf2"];
    ASSERT_TRUE(theirs.change({"sf2", {field_set(loaded, json::json_pointer("/vendor"), "Theirs"),
                                       field_set(loaded, json::json_pointer("/rank"), "2")}},
                              file)
                    .ok());
    RecordChange change{"sf2", {field_set(loaded, json::json_pointer("/vendor"), "Mine", "vendor")}};
    const auto asked = mine.change(change, file);
    ASSERT_EQ(asked.conflicts.size(), 1u);
    EXPECT_EQ(asked.conflicts[0].theirs, "Theirs");
    EXPECT_EQ(load_game_db(file)["sf2"]["vendor"], "Theirs");
    EXPECT_EQ(field_conflict_question(asked.conflicts[0], "sf2"),
              "'vendor' of 'sf2' was saved elsewhere since it was loaded.\n\nYours: Mine\nSaved elsewhere: Theirs"
              "\n\nKeep yours? (No keeps the value saved elsewhere.)");
    settle_conflict(change, asked.conflicts[0], true);
    ASSERT_TRUE(mine.change(change, file).ok());
    EXPECT_EQ(load_game_db(file)["sf2"], json::parse(R"({"vendor": "Mine", "rank": "2"})"));
    EXPECT_EQ(mine.db()["sf2"], load_game_db(file)["sf2"]);
}

// Records stored under another case of a game's key are that game: its first
// write stores it once under the key, in the place of its first record, and
// keeps the file as it was beside it.
TEST(GameRecordChange, AGameUnderAnotherCaseIsWrittenOnceUnderItsKey) {
    struct Case {
        const char* file;
        const char* key;
        const char* written;
    };
    const Case cases[] = {
        {R"({"a": {}, "MK2": {"vendor": "Midway", "x": 1}, "z": {}})", "MK2",
         R"({"a": {}, "mk2": {"vendor": "Midway II", "x": 1}, "z": {}})"},
        // The exact key's record is the one a look-up finds, and the one kept.
        {R"({"MK2": {"vendor": "Old"}, "mk2": {"vendor": "Midway", "y": 2}})", "mk2",
         R"({"mk2": {"vendor": "Midway II", "y": 2}})"},
        {R"({" Mk2 ": {"vendor": "Midway"}})", "mK2", R"({"mk2": {"vendor": "Midway II"}})"},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const std::filesystem::path file = dir / "VX_GameData_V3.json";
        testing::write_text(file, c.file);
        GameCatalogue games;
        games.load(file);
        FieldChange vendor;
        vendor.path = json::json_pointer("/vendor");
        vendor.value = "Midway II";
        const auto result = games.change({c.key, {vendor}}, file);
        ASSERT_TRUE(result.ok()) << c.file;
        EXPECT_EQ(result.key, "mk2");
        EXPECT_EQ(load_game_db(file), json::parse(c.written)) << c.file;
        EXPECT_EQ(games.db().whole(), json::parse(c.written)) << c.file;
        EXPECT_EQ(backups_of(file), 1u) << c.file;
        // Once under its key, a write keeps no more copies.
        ASSERT_TRUE(games.change({"MK2", {vendor}}, file).ok());
        EXPECT_EQ(backups_of(file), 1u) << c.file;
        ASSERT_TRUE(games.remove("Mk2", file).ok());
        EXPECT_FALSE(load_game_db(file).contains("mk2")) << c.file;
    }
}

}  // namespace
}  // namespace vx::app
