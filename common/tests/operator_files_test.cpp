// The operator's files in every state that used to lose them: each writer
// either keeps a copy of what it cannot read before replacing it, or refuses
// and says why; the old bytes survive either way, and no state hangs.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "file_states.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_text.hpp"
#include "vx/json_io.hpp"
#include "vx/keymap.hpp"
#include "vx/name_bound.hpp"
#include "vx/switch_value.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::FileCase;
using vx::testing::FileState;
using vx::testing::run_in_state;
using vx::testing::StateOutcome;
using vx::testing::TempDir;

namespace {

// WRONG parses as JSON but its top level is an array, so only a writer that checks the type of
// what it replaces can object to it.
const std::string GOOD = "{\n  \"keep\": \"operator\",\n  \"n\": 1\n}";
const std::string WRONG = "[\"operator\"]";

// What must lie beside the target afterwards: nothing, a regular file with the old bytes, or the
// old link itself, still pointing where it did.
enum class Kept { none, copy, link };
struct Expect {
    bool replaced;
    Kept kept;
};

// new_bytes is compared with the whole file, so the indent of 2 and the missing final newline are
// part of what each writer must produce.
struct Writer {
    const char* name;
    std::function<void(const fs::path&)> write;
    std::string new_bytes;
    bool json_typed;  // checks the type of what it replaces
};

// No writer adds a key that GOOD has. For the settings merge this matters: wherever it replaces
// the target the result must be "new" alone, so a "keep" or "n" in it would show that old or
// outside content was merged in.
const std::vector<Writer>& writers() {
    static const std::vector<Writer> w = {
        {"JSON object file", [](const fs::path& p) { write_json_file(p, json{{"new", 1}}, 2); },
         "{\n  \"new\": 1\n}", true},
        {"settings merge", [](const fs::path& p) { merge_write_json_object(p, json{{"new", 1}}, 2); },
         "{\n  \"new\": 1\n}", true},
        {"text file", [](const fs::path& p) { write_file_atomic(p, "new"); }, "new", false},
    };
    return w;
}

// The default branch means refusal with no backup, so a state not named here is expected to leave
// the target as it was. A text writer accepts any old bytes, so it owes no copy of unparseable or
// wrongly typed content; the two JSON writers do.
Expect expected(FileState s, bool json_typed) {
    switch (s) {
    case FileState::unparseable:
    case FileState::wrong_type: return {true, json_typed ? Kept::copy : Kept::none};
    // The link is kept whatever the writer checks, since it is the link that gets replaced and not
    // the content behind it.
    case FileState::link_out: return {true, Kept::link};
    default: return {false, Kept::none};
    }
}

// This list is kept by hand: a new FileState is tested by the loop below only once it is added
// here, and it needs a case in expected() unless writers must refuse it.
const FileState ALL_STATES[] = {FileState::unreadable, FileState::unparseable,   FileState::wrong_type,
                                FileState::directory,  FileState::fifo,          FileState::link_out,
                                FileState::full_disk,  FileState::full_disk_bad, FileState::read_only_folder,
                                FileState::read_only_file};

}  // namespace

// Runs 3 writers through 10 states, each pair in its own temporary folder so that backups from one
// pair cannot be counted in the next. The outcome is then held against expected(): first whether
// the write went through, then the target, the backups and the outside file.
TEST(OperatorFiles, EveryWriterKeepsWhatItCannotReadOrRefusesAndSaysWhy) {
    for (const Writer& w : writers()) {
        for (const FileState s : ALL_STATES) {
            const std::string where = std::string(w.name) + " / " + vx::testing::state_name(s);
            TempDir dir;
            const FileCase c{s, dir / "root", dir / "root" / "data" / "config" / "x.json", GOOD, WRONG};
            // A throw becomes false plus its text, so a refusal comes back as an ordinary result
            // and its message can be checked below.
            const StateOutcome r = run_in_state(c, [&](std::string& message) {
                override_app_root_for_tests(c.root);
                try {
                    w.write(c.target);
                    return true;
                } catch (const std::exception& e) {
                    message = e.what();
                    return false;
                }
            });
            // Checked before everything else because opening a fifo with nobody at the other end
            // can block for good; a writer that hangs ends the test here.
            ASSERT_TRUE(r.finished) << where << ": " << r.message;
            const Expect e = expected(s, w.json_typed);
            EXPECT_EQ(r.body_ok, e.replaced) << where << ": " << r.message;
            if (e.replaced) {
                // After link_out this shows that a regular file took the link's place.
                EXPECT_EQ(r.target.type, "file") << where;
                // Nothing of an outside file is merged into the new one.
                EXPECT_EQ(r.target.bytes, w.new_bytes) << where;
            } else {
                EXPECT_NE(r.message.find("x.json"), std::string::npos) << where << ": " << r.message;
                // A folder or a fifo has no content to compare, so its survival is judged by type;
                // every other refused target must still hold its earlier bytes.
                if (s == FileState::directory) EXPECT_EQ(r.target.type, "folder") << where;
                else if (s == FileState::fifo) EXPECT_EQ(r.target.type, "fifo") << where;
                else EXPECT_EQ(r.target.bytes, r.before) << where;
            }
            // A rename needs write permission on the folder, not on the file it replaces, so a
            // read-only file is no obstacle by itself. The unchanged mode 0444 and the wording
            // show that the writer looks at the permission and refuses.
            if (s == FileState::read_only_file) {
                EXPECT_EQ(r.target.mode, 0444) << where;
                EXPECT_NE(r.message.find("read-only"), std::string::npos) << where << ": " << r.message;
            }
            switch (e.kept) {
            case Kept::none: EXPECT_TRUE(r.backups.empty()) << where; break;
            case Kept::copy:
                // The count is asserted first because the next lines index backups[0], and a
                // second backup would be wrong as well.
                ASSERT_EQ(r.backups.size(), 1u) << where;
                EXPECT_EQ(r.backups[0].type, "file") << where;
                EXPECT_EQ(r.backups[0].bytes, r.before) << where;
                break;
            case Kept::link:
                ASSERT_EQ(r.backups.size(), 1u) << where;
                EXPECT_EQ(r.backups[0].type, "link") << where;
                // For a link, bytes holds the path it points to, so this compares the link's
                // destination and not any file content.
                EXPECT_EQ(r.backups[0].bytes, (c.root / "outside.json").string()) << where;
                break;
            }
            if (s == FileState::link_out) {
                EXPECT_EQ(r.outside_bytes, r.outside_before) << where;
            }
        }
    }
}

// A new file in a folder the writer may not write in: the refusal gives the
// system's own reason, not one a fallback met after it.
TEST(OperatorFiles, AWriteIntoAFolderItMayNotWriteSaysSo) {
    TempDir dir;
    const FileCase c{FileState::read_only_folder, dir / "root", dir / "root" / "data" / "config" / "x.json", GOOD, WRONG};
    const StateOutcome r = run_in_state(c, [&](std::string& message) {
        override_app_root_for_tests(c.root);
        try {
            // The state is set up around x.json, but the write goes to a sibling that does not
            // exist. No old file can then be the cause of the refusal, only the folder.
            merge_write_json_object(c.target.parent_path() / "new.json", json{{"new", 1}}, 2);
            return true;
        } catch (const std::exception& e) {
            message = e.what();
            return false;
        }
    });
    ASSERT_TRUE(r.finished) << r.message;
    EXPECT_FALSE(r.body_ok);
    EXPECT_NE(r.message.find("new.json"), std::string::npos) << r.message;
    // EACCES is the folder's refusal; ENOENT is what a later step would meet on the absent
    // new.json, and reporting that would hide the real cause. Taking both texts from strerror
    // keeps the check independent of the system's wording.
    EXPECT_NE(r.message.find(std::strerror(EACCES)), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find(std::strerror(ENOENT)), std::string::npos) << r.message;
}

// Each state is tried with a reader that is given the file and one that scans its folder.
TEST(OperatorFiles, ReadersOpenRegularFilesInsideTheDataFolderOnlyAndSayWhyNot) {
    for (const FileState s : {FileState::unreadable, FileState::directory, FileState::fifo, FileState::link_out}) {
        TempDir dir;
        const FileCase c{s, dir / "root", dir / "root" / "data" / "keymaps" / "x.json", GOOD, WRONG};
        const StateOutcome r = run_in_state(c, [&](std::string& message) {
            override_app_root_for_tests(c.root);
            const JsonLoad loaded = _safe_load_json(c.target);
            const auto map = read_keymap_folders({c.target.parent_path()});
            message = loaded.error;
            // True if either reader got anything, so the expectation of false below requires both
            // to come back empty-handed. The message is taken from the single-file reader alone.
            return loaded.ok || !map.empty();
        });
        ASSERT_TRUE(r.finished) << vx::testing::state_name(s);
        EXPECT_FALSE(r.body_ok) << vx::testing::state_name(s);
        EXPECT_NE(r.message.find("x.json"), std::string::npos) << r.message;
    }
    // A link that stays inside the data folder is read as any file.
    TempDir dir;
    override_app_root_for_tests(dir.path());
    fs::create_directories(dir / "data" / "config");
    vx::testing::write_text(dir / "data" / "config" / "real.json", GOOD);
    // The relative target is resolved from the link's own folder, so it leads to
    // data/config/real.json, inside the root set above.
    fs::create_symlink("real.json", dir / "data" / "config" / "x.json");
    EXPECT_TRUE(_safe_load_json(dir / "data" / "config" / "x.json").ok);
}

TEST(OperatorFiles, NamesLongerThanTheBoundAreRefusedWithAMessage) {
    TempDir dir;
    // 5 * 1024 * 1024 is 5242880 bytes, and that number must appear in the reported problem. The
    // second file's name is exactly MAX_NAME_BYTES long and must load, so the bound itself is
    // allowed and one refused file does not stop the others.
    const std::string huge(5 * 1024 * 1024, 'N');
    vx::testing::write_text(dir / "huge.json", json{{"name", huge}, {"controls", {{"P1_A", "255,0,0"}}}}.dump());
    vx::testing::write_text(dir / "fine.json",
                            json{{"name", std::string(MAX_NAME_BYTES, 'n')}, {"controls", {{"P1_A", "1,2,3"}}}}.dump());
    std::vector<std::string> problems;
    const auto maps = read_keymap_folders({dir.path()}, &problems);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].name.size(), MAX_NAME_BYTES);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("huge.json"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(std::to_string(huge.size())), std::string::npos) << problems[0];
}

// Apart from "maybe", each case has a fallback opposite to the expected result, so a pass cannot
// come from the fallback. Text is matched without regard to case or outer blanks, and unknown text
// takes the fallback. Null and a list read as off even when the fallback is on.
TEST(OperatorFiles, SwitchesReadTrueAndFalseNeverAnyText) {
    const struct {
        json value;
        bool fallback;
        bool on;
    } cases[] = {
        {true, false, true},         {false, true, false},       {"false", true, false},  {"False ", true, false},
        {"off", true, false},        {"no", true, false},        {"0", true, false},      {"", true, false},
        {"true", false, true},       {"YES", false, true},       {"on", false, true},     {"1", false, true},
        {0, true, false},            {2, false, true},           {"maybe", true, true},   {"maybe", false, false},
        {nullptr, true, false},      {json::array({1}), true, false},
    };
    for (const auto& c : cases) EXPECT_EQ(switch_value(c.value, c.fallback), c.on) << c.value.dump();
}

// The suite's start copies the data folder an earlier version kept in the
// build, once, and only when it holds a file: the empty folders a program
// or a test run leaves there are no operator's data.
TEST(OperatorFiles, AnEarlierDataFolderIsCopiedOnlyWhenItHoldsAFile) {
    const std::string script = std::string(VX_SCRIPTS_DIR) + "/copy-earlier-data";
    const struct {
        const char* name;
        bool with_file;
        bool root_has_data;
        bool copied;
    } cases[] = {
        {"empty folders", false, false, false},
        {"a settings file", true, false, true},
        {"the root has its own", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path old = dir / "build" / "root" / "data";
        for (const char* sub : {"config", "games", "library", "profiles", "keymaps", "workstation/buttonmaps", "decks"})
            fs::create_directories(old / sub);
        if (c.with_file) vx::testing::write_text(old / "config" / "vx_settings.json", GOOD);
        // This folder does not exist yet in the first two cases, so a copy has to create it.
        const fs::path root = dir / "Vexilon";
        // An empty data folder is enough to count as the root's own and prevent the copy.
        if (c.root_has_data) fs::create_directories(root / "data");
        const auto r = vx::testing::run({"/bin/sh", script, old.string(), root.string()});
        // Having nothing to copy is no failure: the script must exit with 0 in all three cases.
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(fs::exists(root / "data" / "config" / "vx_settings.json"), c.copied);
        // With only empty folders to copy from, root/data must not even be created.
        EXPECT_EQ(fs::is_directory(root / "data"), c.copied || c.root_has_data);
        EXPECT_EQ(r.out.find("Copied the data folder") != std::string::npos, c.copied) << r.out;
    }
}
