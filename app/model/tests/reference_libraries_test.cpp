/*
 * Checks how button maps, animations and the index over them are read, merged and written back,
 * using a temporary data folder for each test. The fixture points one AppState at that folder, and
 * the libraries a test makes share that state, so two of them can play two programs working on the
 * same files. A typical test writes input files, makes a library, loads or refreshes it, then
 * compares its memory with the files on disk. Without use_saves a save is finished before the call
 * returns; with it, the outcome arrives when pump_until runs it on the test's thread.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "FXLibrary.hpp"
#include "lock_holder.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using testing::read_text;
using testing::TempDir;
using testing::write_text;

// A library made by a test is a local of the test's body, so it is gone before these members are.
// The tests with a save queue therefore reset the queue themselves, while the library that its
// callbacks may reach still exists.
class Libraries : public ::testing::Test {
protected:
    void SetUp() override {
        // The FX library runs the data-folder migration on construction: it
        // must find this test's root, never a data folder beside the program.
        override_app_root_for_tests(dir_.path());
        const fs::path data = dir_.path() / "data";
        // The two map folders are named here but not created, so a test can also start with
        // folders that do not exist. The profile and library folders are created below.
        state_.paths.keymap_dir = data / "keymaps";
        state_.paths.workstation_buttonmap_dir = data / "workstation" / "button_maps";
        state_.paths.default_profile_path = data / "profiles" / "default.json";
        state_.paths.workstation_library_file = data / "library" / "VX_WorkstationLibrary.json";
        state_.paths.animation_library_path = data / "library" / "VX_AnimationLibrary.json";
        fs::create_directories(data / "profiles");
        fs::create_directories(data / "library");
    }
    std::unique_ptr<ReferenceLibraries> make() {
        // The clock moves on by one second at each reading, starting with 1001.0, and is shared by
        // the libraries of one test. Two readings are therefore never equal, and a file stamped
        // anew would not stay byte-identical by chance.
        auto lib = std::make_unique<ReferenceLibraries>(state_, [this] { return now_ += 1.0; });
        // Libraries of one test push their reasons into the same list, so a test that compares the
        // whole list also proves that no other library asked for a refresh.
        lib->refresh_views = [this](const std::string& reason) { refreshes.push_back(reason); };
        return lib;
    }
    const AppPaths& paths() const { return state_.paths; }
    // A save without the session's queue: made, or refused, before it returns.
    static SaveOutcome save(ReferenceLibraries& lib) {
        // The callback writes to this local by reference, which holds only while the outcome is
        // told before the call returns. With a queue in the state the callback could run after
        // this frame is gone, so a test resets its queue before it uses this helper.
        std::optional<SaveOutcome> told;
        lib._save_animation_library([&](const SaveOutcome& o) { told = o; });
        EXPECT_TRUE(told) << "a save without a queue is told at once";
        // When no outcome was told, the expectation above has already failed the test; the default
        // outcome just lets the caller go on without reading an empty optional.
        return told.value_or(SaveOutcome{});
    }

    // The session's saves, their outcomes posted here and run by pump_until.
    void use_saves() {
        state_.saves = std::make_unique<SaveQueue>([this](std::function<void()> fn) {
            // Workers post from their own threads while the test's thread takes the list, so both
            // sides hold the same lock.
            const std::scoped_lock hold(posted_lock_);
            posted_.push_back(std::move(fn));
        });
    }
    // Runs the posted outcomes on the calling thread until the condition holds or the time bound
    // is over. The condition is tested before the first wait, so one that already holds costs
    // nothing, and the result is its value at the end, not whether the time ran out.
    bool pump_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + testing::WAIT_BOUND;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            std::vector<std::function<void()>> now;
            {
                const std::scoped_lock hold(posted_lock_);
                // The whole list is taken in one swap and run after the lock is let go. An outcome
                // that starts another save, and so leads to another post, then cannot block on a
                // lock its own thread holds.
                now.swap(posted_);
            }
            for (auto& fn : now) fn();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    // Before the state: its saves' workers post here until the saves go.
    std::mutex posted_lock_;
    std::vector<std::function<void()>> posted_;
    TempDir dir_;
    AppState state_;
    double now_ = 1000.0;
    std::vector<std::string> refreshes;
};

// The workstation folder is read before the keymap folder and the first map of a name stays, so
// "Neo" keeps "1,2,3" and not "9,9,9". A map without a name takes its file's stem, and the ending
// is matched whatever its case.
TEST_F(Libraries, KeymapScanOrderNamesAndProfileForm) {
    write_text(paths().workstation_buttonmap_dir / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "1,2,3"}})");
    fs::create_directories(paths().keymap_dir);
    write_text(paths().keymap_dir / "other.json", R"({"name": "Neo", "controls": {"P1_A": "9,9,9"}})");
    write_text(paths().keymap_dir / "Plain Map.JSON", R"({"controls": {"P1_B": [4, 5, 6], "P1_C": "bad", "P1_D": {}}})");
    write_text(paths().keymap_dir / "blank.json", R"({"name": "   ", "controls": {"P1_A": "1,1,1"}})");
    write_text(paths().keymap_dir / "broken.json", "{nope");
    // A file with "leds" instead of "controls" is a profile, and each button becomes four colours
    // joined by bars. For P1_A "junk" is skipped, so blue moves up to the second place and two
    // blacks fill the rest; P1_B's "primary" fills the first place; P1_C is no object and is left
    // out.
    write_text(paths().keymap_dir / "prof.json",
               R"({"name": "From Profile", "leds": {"P1_A": {"colors": ["#ff0000", "junk", [0, 0, 255]]},
                   "P1_B": {"primary": "#00ff00"}, "P1_C": 7}})");

    auto lib = make();
    const json km = lib->_load_keymap_library();
    EXPECT_EQ(km["Neo"]["path"], (paths().workstation_buttonmap_dir / "neo.json").string());
    EXPECT_EQ(km["Neo"]["controls"], json::parse(R"({"P1_A": "1,2,3"})"));
    // A list is joined to a text, a text stays as it is even when it is no colour, and an empty
    // object becomes black.
    EXPECT_EQ(km["Plain Map"]["controls"], json::parse(R"({"P1_B": "4,5,6", "P1_C": "bad", "P1_D": "0,0,0"})"));
    EXPECT_EQ(km["From Profile"]["controls"],
              json::parse(R"({"P1_A": "255,0,0|0,0,255|0,0,0|0,0,0", "P1_B": "0,255,0|0,0,0|0,0,0|0,0,0"})"));
    // A name of blanks leaves the map out; it does not fall back to the file's stem as a missing
    // name does.
    EXPECT_FALSE(km.contains("blank"));
    EXPECT_FALSE(km.contains("   "));
    // Neo, Plain Map and From Profile are left: the second Neo, the blank name and the broken file
    // add no entry.
    EXPECT_EQ(km.size(), 3u);
}

// The lists are read again on every change; a file left out is named, with
// the reason, once per run.
TEST_F(Libraries, AnUnreadableMapOrProfileIsNamedOncePerRun) {
    fs::create_directories(paths().keymap_dir);
    const fs::path map = paths().keymap_dir / "torn.json";
    const fs::path profile = paths().default_profile_path.parent_path() / "notes.json";
    write_text(map, "{\"name\": \"Torn\", \"controls\": {");
    write_text(profile, "not json at all");
    auto lib = make();
    ::testing::internal::CaptureStdout();
    // Four passes over the same two bad files follow, through three different entry points, so the
    // once-per-run rule must hold across all of them and not just within one.
    lib->load_at_startup();
    lib->_refresh_keymap_library();
    lib->_sync_workstation_library();
    lib->_refresh_keymap_library();
    const std::string out = ::testing::internal::GetCapturedStdout();
    for (const fs::path& file : {map, profile}) {
        const std::string line = "DEBUG: Button map not listed: " + file.string() + ": ";
        const auto at = out.find(line);
        ASSERT_NE(at, std::string::npos) << out;
        // The search starts one character after the first hit, so a hit here means that the file
        // was named a second time.
        EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
        // Cut to this file's own line, so that the reason is looked for there and not in the line
        // of the other file.
        const std::string said = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(said.find("parse_error"), std::string::npos) << said;
    }
}

// The map folders are read again only when a file in them changed; what is
// listed is always what a fresh read of the folders gives.
TEST_F(Libraries, MapFoldersAreReadOnlyWhenTheyChanged) {
    const fs::path maps = paths().keymap_dir;
    const fs::path profiles = paths().default_profile_path.parent_path();
    fs::create_directories(maps);
    write_text(maps / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "1,2,3"}})");
    write_text(profiles / "deck.json", R"({"leds": {"P1_A": {"colors": ["#010203"]}}})");
    auto lib = make();
    lib->load_at_startup();
    // The yardstick for each step: a new library has nothing remembered from earlier reads, so
    // what it lists comes from the folders as they are now. It counts its own reads, which leaves
    // the count of the library under test alone.
    const auto fresh = [this] {
        auto plain = make();
        plain->_refresh_keymap_library();
        return std::pair{plain->keymap_library, plain->workstation_library["button_maps"]};
    };
    const auto later = [](const fs::path& p) {
        // Moves the file's time five seconds on. A rewrite within the same clock tick and of the
        // same size would otherwise look unchanged on a file system with coarse times.
        fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int reads;  // folder reads the refresh makes
    };
    // The steps build on one another: "two.json" is added by the second and removed by the fifth,
    // so their order matters. A change in either folder, maps or profiles, costs one read.
    const std::vector<Step> steps = {
        {"nothing changed", [] {}, 0},
        {"a map added", [&] { write_text(maps / "two.json", R"({"name": "Two", "controls": {"P1_B": "4,5,6"}})"); }, 1},
        {"a map rewritten in place, same size",
         [&] {
             write_text(maps / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "7,8,9"}})");
             later(maps / "neo.json");
         },
         1},
        {"a profile changed",
         [&] {
             write_text(profiles / "deck.json", R"({"leds": {"P1_A": {"colors": ["#0a0b0c"]}}})");
             later(profiles / "deck.json");
         },
         1},
        {"a map removed", [&] { fs::remove(maps / "two.json"); }, 1},
        {"nothing changed again", [] {}, 0},
    };
    for (const Step& s : steps) {
        s.change();
        // The counter runs on over the library's life, start-up included, so each step compares
        // the difference and not the total.
        const int before = lib->map_folder_reads();
        lib->_refresh_keymap_library();
        EXPECT_EQ(lib->map_folder_reads() - before, s.reads) << s.what;
        const auto [keymaps, button_maps] = fresh();
        EXPECT_EQ(lib->keymap_library, keymaps) << s.what;
        EXPECT_EQ(lib->workstation_library["button_maps"], button_maps) << s.what;
    }
    EXPECT_EQ(lib->keymap_library["Neo"]["controls"]["P1_A"], "7,8,9");
    // The last content of the profile is #0a0b0c, which is 10, 11, 12 in decimal; the three
    // missing colours are filled with black.
    EXPECT_EQ(lib->workstation_library["button_maps"]["deck"]["controls"]["P1_A"], "10,11,12|0,0,0|0,0,0|0,0,0");
}

TEST_F(Libraries, SyncIndexesEveryKindAndWritesOnlyOnChange) {
    write_text(paths().workstation_buttonmap_dir / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "1,2,3"}})");
    write_text(paths().default_profile_path.parent_path() / "default.json",
               R"({"leds": {"P1_A": {"colors": ["#010203"]}}})");
    // This profile has the name of the key map above. The map wins, so "Neo" is indexed once, with
    // "keymap" as its source.
    write_text(paths().default_profile_path.parent_path() / "neo.json",
               R"({"name": "Neo", "leds": {"P1_A": {"colors": ["#ffffff"]}}})");
    write_text(paths().animation_library_path,
               R"({"Intro": {"events": {"GAME_START": [{"anim": "RAINBOW", "duration": 1}]}, "audio_sequence": {"meta": {}}}})");
    // The FX library is put into the state before the load, because the start-up's sync takes the
    // effects from there. Its records are set directly and need no file.
    state_.effects.fx_library = std::make_unique<FXLibrary>(dir_.path() / "data" / "library" / "VX_FXLibrary.json");
    state_.effects.fx_library->_db = json::parse(R"({"fx": {
        "id1": {"fx_id": "id1", "name": "  Glow ", "audio_path": "a.wav", "meta": {"source": "import"}},
        "id2": {"fx_id": "id2", "name": " "}, "id3": 5}})");

    auto lib = make();
    lib->load_at_startup();
    const json& ws = lib->workstation_library;
    EXPECT_EQ(ws["button_maps"]["Neo"]["source"], "keymap");
    EXPECT_EQ(ws["button_maps"]["default"]["source"], "profile");
    EXPECT_EQ(ws["button_maps"]["default"]["controls"]["P1_A"], "1,2,3|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(ws["button_maps"].size(), 2u);
    // The name is trimmed from "  Glow " and the source is lifted out of "meta". The record id2
    // has a blank name and id3 is no object, so neither is indexed.
    EXPECT_EQ(ws["effects"], json::parse(R"({"Glow": {"name": "Glow", "fx_id": "id1", "audio_path": "a.wav", "source": "import"}})"));
    EXPECT_EQ(ws["animations"]["Intro"]["has_audio_sequence"], true);
    const std::string first = read_text(paths().workstation_library_file);
    EXPECT_NE(first.find("\"schema\": 1"), std::string::npos);

    // A second start with the same inputs leaves the file byte-identical.
    auto again = make();
    // This library starts from the written index and finds the same inputs. A rewrite would show
    // in the comparison below if it changed as much as the time stamp.
    again->load_at_startup();
    EXPECT_EQ(read_text(paths().workstation_library_file), first);

    // Adding an animation rewrites both files and refreshes the views.
    again->animation_library["Outro"] = json{{"events", {{"GAME_QUIT", json::array()}}}};
    const SaveOutcome saved = save(*again);
    EXPECT_TRUE(saved.saved) << saved.error;
    EXPECT_NE(read_text(paths().animation_library_path).find("\"Outro\""), std::string::npos);
    EXPECT_NE(read_text(paths().workstation_library_file), first);
    // One entry in the list of both libraries: the save refreshed the views once, and neither
    // start-up did.
    EXPECT_EQ(refreshes, std::vector<std::string>{"animation_save"});
}

// The index written while another program holds its lock: the sync
// returns at once, the write waits on the session's worker (nothing of it on
// the calling thread) and the file has the new map once the lock is free.
TEST_F(Libraries, AnIndexSyncThatMeetsAHeldLockWritesOnceItIsFree) {
    use_saves();
    auto lib = make();
    lib->load_at_startup();
    const fs::path index = paths().workstation_library_file;
    const std::string before = read_text(index);
    const testing::LockWaitFor wait(testing::WAIT_BOUND);
    // Held in an optional so that the lock can be let go in the middle of the test, by the reset
    // below.
    std::optional<testing::LockHolder> other(std::in_place, index);
    write_text(paths().workstation_buttonmap_dir / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "1,2,3"}})");
    const auto began = std::chrono::steady_clock::now();
    lib->_refresh_keymap_library();
    // The lock is still held at this point, so a sync that waited for it on this thread could not
    // return in time.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(100));
    // Memory runs ahead of the disk here: the library already lists the new map, while the file
    // keeps its old bytes until the lock is free.
    EXPECT_TRUE(lib->workstation_library["button_maps"].contains("Neo"));
    EXPECT_TRUE(state_.saves->waiting_for(index));
    EXPECT_EQ(read_text(index), before);
    other.reset();
    ASSERT_TRUE(pump_until([&] { return !state_.saves->waiting_for(index); }));
    EXPECT_EQ(json::parse(read_text(index))["button_maps"]["Neo"]["controls"]["P1_A"], "1,2,3");
    // The queue ends here because the library is a local and would otherwise be destroyed before
    // it.
    state_.saves.reset();
}

// Whatever schema the file names, the reader gives back its own form: the list in "button_maps"
// becomes an empty object, the text in "updated_at" becomes 0.0, and "extra" is dropped.
TEST_F(Libraries, ForeignWorkstationFileIsReadAsSchemaOne) {
    write_text(paths().workstation_library_file,
               R"({"schema": 2, "extra": true, "updated_at": "soon", "button_maps": [], "effects": {}, "animations": {}})");
    write_text(paths().keymap_dir / "m.json", R"({"controls": {"P1_A": "1,1,1"}})");
    auto lib = make();
    const json loaded = lib->_load_workstation_library();
    EXPECT_EQ(loaded, json::parse(R"({"schema": 1, "updated_at": 0.0, "button_maps": {}, "effects": {}, "animations": {}})"));
    // The load just returns what it read, so the test puts it in place itself before the refresh
    // compares against it and writes.
    lib->workstation_library = loaded;
    lib->_refresh_keymap_library();
    const json written = json::parse(read_text(paths().workstation_library_file));
    EXPECT_EQ(written["schema"], 1);
    EXPECT_FALSE(written.contains("extra"));
    EXPECT_TRUE(written["button_maps"].contains("m"));
}

TEST_F(Libraries, AWorkstationFileWithFieldsItDoesNotReadIsKeptBeforeTheRewrite) {
    // Each file holds the right top-level type, but something the library
    // drops or rewrites in its own form; the start-up's rewrite keeps the
    // old bytes beside it once, and a file of the library's own form none.
    const std::string entry = R"("m": {"name": "m", "controls": {"P1_A": "1,1,1"}, "source": "keymap", "path": "PATH"})";
    // The effect "old" gives the start something to change even in a file of the right form, since
    // this test sets no FX library that could supply it. Without it the check that the file was
    // rewritten could fail for this case.
    const std::string own = R"({"schema": 1, "updated_at": 5.0, "button_maps": {)" + entry +
                            R"(}, "effects": {"old": {"name": "old", "fx_id": "1", "audio_path": "", "source": ""}}, "animations": {}})";
    const struct {
        const char* what;
        std::string bytes;
        bool kept;
    } cases[] = {
        {"the library's own form", own, false},
        {"a colour stored as a number", R"({"schema": 1, "button_maps": {"m": {"name": "m", "controls": {"P1_A": 255}}}})", true},
        {"an entry that is a list", R"({"schema": 1, "effects": {"x": [1, 2]}})", true},
        {"a name stored as a number", R"({"schema": 1, "animations": {"a": {"name": 7, "events": {}}}})", true},
        {"a section that is a list", R"({"schema": 1, "button_maps": [1]})", true},
        {"a key of its own", R"({"schema": 1, "notes": "mine"})", true},
        {"another schema", R"({"schema": 2})", true},
        {"a time stamp as a text", R"({"schema": 1, "updated_at": "soon"})", true},
    };
    write_text(paths().keymap_dir / "m.json", R"({"controls": {"P1_A": "1,1,1"}})");
    // As a JSON text holds it: a Windows path's separators are escaped there.
    const std::string quoted = json(path_to_utf8(paths().keymap_dir / "m.json")).dump();
    // The dump puts a quote at each end. Both are cut off, because the template already has quotes
    // around PATH.
    const std::string path = quoted.substr(1, quoted.size() - 2);
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        // The path is known only at run time, so the marker is filled in here; a case without the
        // marker is written as it stands.
        if (const auto at = bytes.find("PATH"); at != std::string::npos) bytes.replace(at, 4, path);
        write_text(paths().workstation_library_file, bytes);
        // Copies left by the case before are removed, so that the count below belongs to this case
        // alone.
        for (const auto& e : fs::directory_iterator(paths().workstation_library_file.parent_path()))
            if (e.path().filename().string().find(".bak-") != std::string::npos) fs::remove(e.path());
        make()->load_at_startup();
        ASSERT_NE(read_text(paths().workstation_library_file), bytes) << c.what << ": the start rewrites it";
        std::vector<std::string> kept;
        for (const auto& e : fs::directory_iterator(paths().workstation_library_file.parent_path()))
            if (e.path().filename().string().rfind("VX_WorkstationLibrary.json.bak-", 0) == 0)
                kept.push_back(read_text(e.path()));
        // The count is exact in both directions: a file in the library's own form must leave no
        // copy, and a file with something to lose must leave one, not several.
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept) EXPECT_EQ(kept[0], bytes) << c.what;
        // The rewritten file is of the library's own form: no copy at the next change.
        write_text(paths().keymap_dir / "n.json", R"({"controls": {"P1_B": "2,2,2"}})");
        // The added map forces a second rewrite; without a change the file would not be written,
        // and the missing copy would prove nothing. The map is removed again afterwards so that
        // the next case starts from "m.json" alone.
        make()->load_at_startup();
        fs::remove(paths().keymap_dir / "n.json");
        std::size_t after = 0;
        for (const auto& e : fs::directory_iterator(paths().workstation_library_file.parent_path()))
            after += e.path().filename().string().rfind("VX_WorkstationLibrary.json.bak-", 0) == 0;
        // The count stays as it was after the first start: still one copy for the cases that keep
        // one, still none for the library's own form.
        EXPECT_EQ(after, kept.size()) << c.what;
    }
}

TEST_F(Libraries, UnreadableAnimationFileIsKeptAndFailedWritesAreReported) {
    write_text(paths().animation_library_path, "[1, 2");
    auto lib = make();
    // A torn file reads as an empty library, and the load itself raises no error. The save that
    // follows must therefore set the old bytes aside, or they would be lost under the new content.
    EXPECT_EQ(lib->_load_animation_library(), json::object());
    lib->animation_library = json{{"A", json{{"events", json::object()}}}};
    ASSERT_TRUE(save(*lib).saved);
    int backups = 0;
    for (const auto& e : fs::directory_iterator(paths().animation_library_path.parent_path()))
        if (e.path().filename().string().rfind("VX_AnimationLibrary.json.bak-", 0) == 0) {
            ++backups;
            EXPECT_EQ(read_text(e.path()), "[1, 2");
        }
    EXPECT_EQ(backups, 1);

    // A write that cannot happen says so; the sync and the refresh still run.
    state_.paths.animation_library_path = paths().animation_library_path.parent_path() / "is_a_dir";
    // The path now names a directory with something in it, which a file cannot replace, so the
    // write fails whatever rights the test runs with.
    fs::create_directories(state_.paths.animation_library_path / "x");
    // Drops the entry of the successful save, so that the list below shows what the failed one
    // did.
    refreshes.clear();
    const SaveOutcome failed = save(*lib);
    EXPECT_FALSE(failed.saved);
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(refreshes, std::vector<std::string>{"animation_save"});
}

// The animations another program saved since this one read the file stay:
// a save carries only the animations this program added, changed or
// removed, and the others come into its library.
TEST_F(Libraries, ASaveCarriesOnlyItsOwnAnimationsOntoTheFileAsItIsThen) {
    write_text(paths().animation_library_path, R"({"Intro": {"events": {}}, "Fade": {"events": {}}})");
    auto mine = make();
    auto theirs = make();
    // Both libraries read the same starting file, and each later save is measured against what its
    // own library read. That is how "Intro", untouched in mine, is told apart from a change to it.
    mine->animation_library = mine->_load_animation_library();
    theirs->animation_library = theirs->_load_animation_library();

    theirs->animation_library["Theirs"] = json{{"events", {{"GAME_START", json::array()}}}};
    theirs->animation_library["Intro"]["meta"] = json{{"by", "theirs"}};
    ASSERT_TRUE(save(*theirs).saved);
    mine->animation_library["Mine"] = json{{"events", json::object()}};
    mine->animation_library.erase("Fade");
    ASSERT_TRUE(save(*mine).saved);

    // "Intro" has the other program's "meta", because mine did not change it. "Fade" is gone,
    // because mine removed it, although the other save had just written it. "Theirs" and "Mine"
    // were each added by one side.
    const json expected = json::parse(R"({"Intro": {"events": {}, "meta": {"by": "theirs"}},
        "Theirs": {"events": {"GAME_START": []}}, "Mine": {"events": {}}})");
    EXPECT_EQ(json::parse(read_text(paths().animation_library_path)), expected);
    EXPECT_EQ(mine->animation_library, expected) << "the other program's animations come in";
    EXPECT_TRUE(mine->workstation_library["animations"].contains("Theirs")) << "the index follows the merged library";
}

// A save that meets another program's lock waits off this thread; what the
// operator changes meanwhile stays in memory and goes into the next save,
// and a save refused for good goes into the next one too.
TEST_F(Libraries, ASaveThatWaitsOrFailsKeepsEveryChangeForTheNext) {
    write_text(paths().animation_library_path, R"({"Intro": {"events": {}}})");
    use_saves();
    auto lib = make();
    lib->animation_library = lib->_load_animation_library();

    std::optional<SaveOutcome> first, second;
    std::vector<fs::path> waited;
    const auto waiting = [&](const fs::path& held) { waited.push_back(held); };
    {
        // The lock lasts until the end of this block, so both saves below must wait, and neither
        // can finish before the other program's content is in the file.
        testing::LockHolder other(paths().animation_library_path);
        lib->animation_library["A"] = json{{"events", json::object()}};
        lib->_save_animation_library([&](const SaveOutcome& o) { first = o; }, waiting);
        EXPECT_EQ(waited.size(), 1u) << "the window hears at once that the save waits";
        lib->animation_library["B"] = json{{"events", json::object()}};
        lib->_save_animation_library([&](const SaveOutcome& o) { second = o; }, waiting);
        EXPECT_EQ(waited.size(), 2u);
        // Outcomes are posted and run by pump_until, so none can have been told yet on this
        // thread.
        EXPECT_FALSE(first || second);
        lib->animation_library["C"] = json{{"events", json::object()}};
        // The other program's save, made under the lock it holds.
        write_text(paths().animation_library_path, R"({"Intro": {"events": {}}, "Theirs": {"events": {}}})");
    }
    ASSERT_TRUE(pump_until([&] { return first.has_value(); }));
    // A save that had to wait still succeeds, and says that it waited.
    EXPECT_TRUE(first->saved && first->waited) << first->error;
    // When the first save is done, "B" is still in the waiting second save and "C" is in none.
    // Taking the merged file as the new library would drop both; they must stay while "Theirs"
    // comes in.
    for (const char* name : {"Intro", "Theirs", "A", "B", "C"})
        EXPECT_TRUE(lib->animation_library.contains(name)) << name << ": the first save's outcome keeps it";
    // The file is read once the second save is done: a reader's open file
    // would refuse the second save its replace on Windows.
    ASSERT_TRUE(pump_until([&] { return second.has_value(); }));
    EXPECT_TRUE(second->saved) << second->error;
    json file = json::parse(read_text(paths().animation_library_path));
    EXPECT_TRUE(file.contains("Theirs") && file.contains("A") && file.contains("B"));
    // Each save carries the library as it was when the save was asked for, and "C" was added after
    // the second one.
    EXPECT_FALSE(file.contains("C")) << "a change made after the saves began is in none of them";
    EXPECT_TRUE(lib->animation_library.contains("C"));
    // Without the queue the saves below are made or refused before they return, as the save helper
    // needs.
    state_.saves.reset();

    // Refused: the lock is not let go within the bound.
    const auto wait = file_lock_wait();
    // A short bound makes the refusal come quickly. The setting is not part of the fixture, so the
    // old value is put back below for the tests that follow.
    set_file_lock_wait(std::chrono::milliseconds(100));
    {
        testing::LockHolder other(paths().animation_library_path);
        EXPECT_FALSE(save(*lib).saved);
    }
    set_file_lock_wait(wait);
    EXPECT_FALSE(json::parse(read_text(paths().animation_library_path)).contains("C"));
    ASSERT_TRUE(save(*lib).saved);
    EXPECT_TRUE(json::parse(read_text(paths().animation_library_path)).contains("C"))
        << "the refused save's change goes into the next";
}

// Choices join both lists, sorted without regard to case, with "Empty" listed once and the empty
// name left out. "neo" and "Neo" differ in case alone and both stay.
TEST_F(Libraries, ButtonMapChoicesAndLookups) {
    auto lib = make();
    lib->keymap_library = json::parse(R"({"neo": {"path": "a", "controls": {"P1_A": "1,1,1"}},
                                          "Neo": {"path": "b", "controls": {"P1_A": "2,2,2"}},
                                          "Empty": {"path": "c", "controls": {}}})");
    lib->workstation_library["button_maps"] = json::parse(R"({"Alpha": {"controls": {"P1_A": "3,3,3"}},
                                                              "Empty": {"controls": {"P1_A": "4,4,4"}}, "": {}})");
    EXPECT_EQ(lib->_workstation_button_map_choices(), (std::vector<std::string>{"Alpha", "Empty", "neo", "Neo"}));
    // The name is trimmed first, and an exact match goes before one that ignores case, so " Neo "
    // gives "2,2,2" and not the colours of "neo".
    EXPECT_EQ(lib->_workstation_button_map_controls(" Neo ")["P1_A"], "2,2,2");
    EXPECT_EQ(lib->_workstation_button_map_controls("NEO")["P1_A"], "1,1,1");
    // The key map "Empty" has no controls, so the lookup goes on to the workstation's entry of
    // that name and finds "4,4,4" there.
    EXPECT_EQ(lib->_workstation_button_map_controls("empty")["P1_A"], "4,4,4");
    EXPECT_EQ(lib->_workstation_button_map_controls("alpha")["P1_A"], "3,3,3");
    EXPECT_EQ(lib->_workstation_button_map_controls(""), json::object());
}

}  // namespace
}  // namespace vx::app
