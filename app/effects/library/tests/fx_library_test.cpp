// The FX library file: its exact form, ids, lookups, clones, and that an
// unreadable file is kept aside instead of being overwritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "FXLibrary.hpp"
#include "lock_holder.hpp"
#include "vx/file_lock.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

class FxLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { override_app_root_for_tests(root_.path()); }

    fs::path file() const { return root_ / "data" / "library" / "VX_FXLibrary.json"; }

    std::vector<fs::path> backups() const {
        std::vector<fs::path> out;
        if (!fs::is_directory(file().parent_path())) return out;
        for (const auto& e : fs::directory_iterator(file().parent_path()))
            if (e.path().filename().string().starts_with("VX_FXLibrary.json.bak-")) out.push_back(e.path());
        return out;
    }

    std::vector<std::string> ids(const FXLibrary& lib) const {
        std::vector<std::string> out;
        for (const auto& [id, rec] : lib._db["fx"].items()) out.push_back(id);
        return out;
    }

    std::vector<std::string> names_in_file() const {
        const json doc = json::parse(read_text(file()));
        std::vector<std::string> names;
        for (const json& rec : doc["fx"]) names.push_back(rec["name"].get<std::string>());
        return names;
    }

    TempDir root_;
};

json named(const std::string& name) {
    json r = json::object();
    r["fx_id"] = "";
    r["name"] = name;
    return r;
}

TEST_F(FxLibraryTest, NewIdsAreVersion4UuidsAndResavingReplacesInPlace) {
    FXLibrary lib;
    EXPECT_EQ(lib.path(), file());
    const std::string first = lib.save_fx(named("one"));
    const std::string id = lib.save_fx(named("two"));
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(id, uuid4)) << id;
    EXPECT_NE(id, first);

    const json disk = json::parse(read_text(file()));
    ASSERT_EQ(disk["fx"].size(), 2u);
    EXPECT_EQ(disk["fx"].items().begin().key(), first);
    EXPECT_EQ(disk["fx"][id]["fx_id"], id);

    json changed = *lib.get_fx_by_id(first);
    changed["name"] = "one again";
    EXPECT_EQ(lib.save_fx(changed), first);
    EXPECT_EQ(ids(lib), (std::vector<std::string>{first, id}));
    EXPECT_EQ(FXLibrary()._db["fx"][first]["name"], "one again");

    // A record without any fx_id key gets one appended.
    const std::string third = lib.save_fx(json{{"name", "three"}});
    EXPECT_EQ(lib._db["fx"][third].items().begin().key(), "name");
    EXPECT_EQ(lib._db["fx"][third]["fx_id"], third);
    EXPECT_THROW(lib.save_fx(json::array()), std::invalid_argument);
}

TEST_F(FxLibraryTest, FileFormKeepsFieldOrderAndEscapesNonAscii) {
    FXLibrary lib;
    FXEffect fx;
    fx.fx_id = "11111111-2222-4333-8444-555555555555";
    fx.name = "Lumi\xC3\xA8re \xF0\x9F\x8C\x88";  // "Lumière" and a rainbow beyond U+FFFF
    fx.main = json{{"speed", 1.0}};
    fx.audio_path = "boom.wav";
    lib.save_fx(fx);
    EXPECT_EQ(read_text(file()), R"({
  "fx": {
    "11111111-2222-4333-8444-555555555555": {
      "fx_id": "11111111-2222-4333-8444-555555555555",
      "name": "Lumi\u00e8re \ud83c\udf08",
      "entrance": {},
      "main": {
        "speed": 1.0
      },
      "exit": {},
      "audio_path": "boom.wav",
      "applied_to": [],
      "meta": {}
    }
  }
})");
    EXPECT_EQ(FXLibrary()._db["fx"][fx.fx_id]["name"], fx.name);
}

TEST_F(FxLibraryTest, NameLookupIgnoresCaseButNotBlanks) {
    FXLibrary lib;
    const std::string first = lib.save_fx(named("Rainbow"));
    lib.save_fx(named("RAINBOW"));
    json nameless = named("x");
    nameless["name"] = 5;
    lib.save_fx(nameless);
    const std::string accented = lib.save_fx(named("Lumi\xC3\xA8re"));
    const std::string cyrillic = lib.save_fx(named("\xD0\xBC\xD0\xBE\xD1\x80\xD0\xB5"));  // "море"

    ASSERT_NE(lib.get_fx_by_name("rainbow"), nullptr);
    EXPECT_EQ((*lib.get_fx_by_name("rainbow"))["fx_id"], first);
    EXPECT_EQ(lib.get_fx_by_name(" rainbow"), nullptr);
    EXPECT_EQ(lib.get_fx_by_name("5"), nullptr);
    ASSERT_NE(lib.get_fx_by_name("LUMI\xC3\x88RE"), nullptr);
    EXPECT_EQ((*lib.get_fx_by_name("LUMI\xC3\x88RE"))["fx_id"], accented);
    ASSERT_NE(lib.get_fx_by_name("\xD0\x9C\xD0\x9E\xD0\xA0\xD0\x95"), nullptr);  // "МОРЕ"
    EXPECT_EQ((*lib.get_fx_by_name("\xD0\x9C\xD0\x9E\xD0\xA0\xD0\x95"))["fx_id"], cyrillic);

    // A renamed record is found by its new name only.
    json renamed = *lib.get_fx_by_id(first);
    renamed["name"] = "Changed";
    lib.save_fx(renamed);
    EXPECT_EQ((*lib.get_fx_by_name("changed"))["fx_id"], first);
    EXPECT_NE((*lib.get_fx_by_name("rainbow"))["fx_id"], first);
    EXPECT_EQ(lib.get_fx_by_id("no-such-id"), nullptr);
}

TEST_F(FxLibraryTest, CloneCopiesEverythingButIdAndName) {
    FXLibrary lib;
    json src = named("Base");
    src["starred"] = true;
    src["applied_to"] = {"P1_A", "P1_B"};
    src["meta"] = {{"source", "fx_flags"}};
    const std::string id = lib.save_fx(src);
    const auto clone = lib.clone_fx(id, "Copy");
    ASSERT_TRUE(clone);
    EXPECT_NE(*clone, id);
    EXPECT_EQ(ids(lib).back(), *clone);
    json expected = *lib.get_fx_by_id(id);
    expected["fx_id"] = *clone;
    expected["name"] = "Copy";
    EXPECT_EQ(json::parse(read_text(file()))["fx"][*clone], expected);

    const std::string before = read_text(file());
    EXPECT_FALSE(lib.clone_fx("no-such-id", "x"));
    lib._db["fx"]["empty"] = json::object();
    EXPECT_FALSE(lib.clone_fx("empty", "x"));
    EXPECT_EQ(read_text(file()), before);
}

TEST_F(FxLibraryTest, DeleteAndOtherTopLevelKeysSurviveSaves) {
    write_text(file(), R"({"version": 3, "fx": {"a": {"fx_id": "a", "name": "A"}}, "notes": ["kept"]})");
    FXLibrary lib;
    const std::string id = lib.save_fx(named("B"));
    EXPECT_TRUE(lib.delete_fx("a"));
    EXPECT_FALSE(lib.delete_fx("a"));
    const json disk = json::parse(read_text(file()));
    EXPECT_EQ(disk["version"], 3);
    EXPECT_EQ(disk["notes"], json({"kept"}));
    EXPECT_EQ(disk["fx"].size(), 1u);
    EXPECT_TRUE(disk["fx"].contains(id));
}

TEST_F(FxLibraryTest, UnusableFileLoadsEmptyAndIsKeptAsBackupBeforeTheFirstWrite) {
    const std::vector<std::string> bad = {"{broken", "[1, 2]", "5", ""};
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        for (const fs::path& b : backups()) fs::remove(b);
        write_text(file(), text);
        FXLibrary lib;
        EXPECT_EQ(lib._db, json::parse(R"({"fx": {}})"));
        EXPECT_EQ(read_text(file()), text);  // loading alone writes nothing
        lib.save_fx(named("new"));
        ASSERT_EQ(backups().size(), 1u);
        EXPECT_EQ(read_text(backups()[0]), text);
        EXPECT_EQ(FXLibrary()._db["fx"].size(), 1u);
    }

    // "fx" that is not a map: the other keys stay, the old value is in the backup.
    for (const fs::path& b : backups()) fs::remove(b);
    const std::string list_fx = R"({"fx": [{"name": "old"}], "theme": "dark"})";
    write_text(file(), list_fx);
    FXLibrary lib;
    EXPECT_EQ(lib._db, json::parse(R"({"fx": {}, "theme": "dark"})"));
    lib.save_fx(named("new"));
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(read_text(backups()[0]), list_fx);
    lib.save_fx(named("newer"));
    EXPECT_EQ(backups().size(), 1u);  // only the unreadable original is kept
}

TEST_F(FxLibraryTest, MissingFileStartsEmptyAndWritesNothing) {
    FXLibrary lib;
    EXPECT_EQ(lib._db, json::parse(R"({"fx": {}})"));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(fs::is_directory(file().parent_path()));  // made by the migration
}

TEST_F(FxLibraryTest, LegacyLibraryInTheRootIsMovedIntoPlace) {
    write_text(root_ / "VX_FXLibrary.json", R"({"fx": {"a": {"fx_id": "a", "name": "Old"}}})");
    FXLibrary lib;
    EXPECT_FALSE(fs::exists(root_ / "VX_FXLibrary.json"));
    ASSERT_NE(lib.get_fx_by_name("old"), nullptr);
}

// SAVE TO LIB refused: the caller hears of it, and the effect is neither
// listed nor carried into the file by the next save.
TEST_F(FxLibraryTest, AFailedWriteReachesTheCallerAndLeavesTheLibraryAsItWas) {
    write_text(root_ / "not-a-folder", "x");
    FXLibrary blocked(root_ / "not-a-folder" / "lib.json");
    EXPECT_ANY_THROW(blocked.save_fx(named("lost")));
    EXPECT_EQ(blocked.get_fx_by_name("lost"), nullptr);

    FXLibrary lib(file());
    const std::string kept = lib.save_fx(named("kept"));
    const auto wait = file_lock_wait();
    set_file_lock_wait(std::chrono::milliseconds(100));
    {
        testing::LockHolder other(file());
        EXPECT_ANY_THROW(lib.save_fx(named("refused")));
        EXPECT_ANY_THROW(lib.delete_fx(kept));
    }
    set_file_lock_wait(wait);
    EXPECT_EQ(lib.get_fx_by_name("refused"), nullptr);
    EXPECT_NE(lib.get_fx_by_id(kept), nullptr);
    lib.save_fx(named("next"));
    const json file_now = json::parse(read_text(file()));
    std::vector<std::string> names;
    for (const auto& [id, rec] : file_now["fx"].items()) names.push_back(rec["name"].get<std::string>());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "next"}));
}

// A write made for another thread owns what it writes: the library changes
// (its own writes, another program's) before the job runs, and the job puts
// its record onto the file as it then stands. The library takes the record
// only with what was written.
TEST_F(FxLibraryTest, AWriteJobRunsLaterOnAnotherThreadOntoTheFileAsItStands) {
    FXLibrary lib(file());
    const std::string kept = lib.save_fx(named("kept"));
    std::string later_id;
    const FXLibrary::RecordWrite later = lib.save_fx_write(named("later"), &later_id);
    const auto gone = lib.delete_fx_write(kept);
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(lib.delete_fx_write("no-such-id").has_value());
    EXPECT_FALSE(lib.clone_fx_write("no-such-id", "x").has_value());
    EXPECT_EQ(lib.get_fx_by_id(later_id), nullptr) << "not in memory before the file holds it";

    lib.save_fx(named("meanwhile"));
    FXLibrary(file()).save_fx(named("elsewhere"));
    std::vector<json> replaced;
    for (const FXLibrary::RecordWrite* job : {&later, &*gone})
        replaced.push_back(
            lib.take_written(std::async(std::launch::async, [job] { return FXLibrary::write_record_file(*job); }).get()));
    EXPECT_EQ(names_in_file(), (std::vector<std::string>{"meanwhile", "elsewhere", "later"}));
    // Handed back for the caller to free elsewhere: each time, the memory the
    // file replaced (the other program's save, then the first job's).
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[0]["fx"].size(), 2u);
    EXPECT_EQ(replaced[1]["fx"].size(), 4u);
    std::vector<std::string> in_memory;
    for (const auto& [id, rec] : lib._db["fx"].items()) in_memory.push_back(rec["name"].get<std::string>());
    EXPECT_EQ(in_memory, names_in_file());
    EXPECT_NE(lib.get_fx_by_id(later_id), nullptr);
}

// A job that finds the file gone or unreadable (another program removed it
// or wrote over it) writes its own record, the unreadable file kept aside;
// the library keeps every record it had, and its next write puts them back.
TEST_F(FxLibraryTest, AJobMeetingAFileGoneOrUnreadableLosesNoRecordOfTheLibrary) {
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"removed", [&] { fs::remove(file()); }},
        {"unreadable", [&] { write_text(file(), "{broken"); }},
    };
    for (const auto& [what, spoil] : cases) {
        SCOPED_TRACE(what);
        for (const fs::path& b : backups()) fs::remove(b);
        fs::remove(file());
        FXLibrary lib(file());
        lib.save_fx(named("a"));
        lib.save_fx(named("b"));
        const FXLibrary::RecordWrite job = lib.save_fx_write(named("c"));
        spoil();
        lib.take_written(std::async(std::launch::async, [&job] { return FXLibrary::write_record_file(job); }).get());
        const std::vector<std::string> written = names_in_file();
        EXPECT_EQ(std::count(written.begin(), written.end(), "c"), 1);
        EXPECT_EQ(backups().size(), std::string(what) == "unreadable" ? 1u : 0u);
        std::vector<std::string> in_memory;
        for (const auto& [id, rec] : lib._db["fx"].items()) in_memory.push_back(rec["name"].get<std::string>());
        EXPECT_EQ(in_memory, (std::vector<std::string>{"a", "b", "c"}));
        lib.save_fx(named("d"));
        EXPECT_EQ(names_in_file(), (std::vector<std::string>{"a", "b", "c", "d"}));
    }
}

// The records a hold keeps go onto the file record by record, never over
// what another program wrote meanwhile; a hold refused by the lock leaves
// them for the next write.
TEST_F(FxLibraryTest, HeldRecordsGoOntoTheFileWithoutLosingAnotherProgramsEffect) {
    FXLibrary lib(file());
    lib.save_fx(named("first"));
    {
        FXLibrary::HeldWrites held(lib);
        lib.save_fx(named("built-in"));
        FXLibrary(file()).save_fx(named("elsewhere"));
        held.write();
    }
    EXPECT_EQ(names_in_file(), (std::vector<std::string>{"first", "elsewhere", "built-in"}));

    {
        FXLibrary::HeldWrites held(lib);
        lib.save_fx(named("held back"));
        const auto wait = file_lock_wait();
        set_file_lock_wait(std::chrono::milliseconds(100));
        {
            testing::LockHolder other(file());
            EXPECT_ANY_THROW(held.write());
        }
        set_file_lock_wait(wait);
    }
    FXLibrary(file()).save_fx(named("elsewhere too"));
    lib.save_fx(named("next"));
    EXPECT_EQ(names_in_file(),
              (std::vector<std::string>{"first", "elsewhere", "built-in", "elsewhere too", "held back", "next"}));
}

}  // namespace
}  // namespace vx::app
