// Where a shared file's writer lock lies and what its file may be: out of the
// folders the operator browses, never a link followed out of the root, and
// what a killed writer left beside the file gone with the next write.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/json_io.hpp"
#include "vx/user_path.hpp"
#include "lock_holder.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::read_text;
using vx::testing::TempDir;
using vx::testing::write_text;

namespace {

// Every entry below `folder`, as paths relative to it.
std::vector<std::string> entries_below(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out.push_back(e.path().lexically_relative(folder).generic_string());
    return out;
}

}  // namespace

TEST(LockFiles, LieInOneHiddenFolderOfTheDataFolderOrUnderAHiddenNameBesideAFileElsewhere) {
    TempDir root;
    override_app_root_for_tests(root.path());
    ensure_runtime_dirs();
    // The writers of the operator's files: a merge, a JSON file, a text file.
    merge_write_json_object(settings_file(), json{{"a", 1}}, 2);
    write_json_file(profile_file("Deck.json"), json::object(), 4);
    write_json_file(keymap_dir() / "sf2.json", json::object(), 2);
    write_file_atomic(last_profile_file(), "x");

    EXPECT_EQ(write_lock_path(settings_file()), root / "data" / ".locks" / "config" / "vx_settings.json.lock");
    for (const std::string& entry : entries_below(root / "data")) {
        SCOPED_TRACE(entry);
        // Nothing but the operator's own files in the folders they browse:
        // no lock, no temporary file left by the writes.
        if (entry.ends_with(".lock")) {
            EXPECT_TRUE(entry.starts_with(".locks/"));
        }
        EXPECT_EQ(entry.find(".tmp-"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(root / "data" / ".locks" / "keymaps" / "sf2.json.lock"));

    // A shared file outside the data folder keeps its lock beside it, hidden.
    TempDir elsewhere;
    const fs::path file = elsewhere / "layout_config.json";
    write_json_file(file, json::object(), 2);
    EXPECT_EQ(write_lock_path(file), elsewhere / ".layout_config.json.lock");
    EXPECT_TRUE(fs::exists(write_lock_path(file)));
}

#ifndef _WIN32
// A lock file that is a link out of the root, or a dangling one, is refused
// with a message naming it: nothing outside is written or created.
TEST(LockFiles, ALinkInPlaceOfTheLockFileIsRefusedAndNothingOutsideIsWrittenOrCreated) {
    TempDir root, outside;
    override_app_root_for_tests(root.path());
    const fs::path target = settings_file();
    const fs::path lock = write_lock_path(target);
    fs::create_directories(lock.parent_path());
    const std::string precious = "the first sixteen bytes and more of someone else's file";
    write_text(outside / "victim.txt", precious);
    const struct {
        const char* name;
        fs::path to;
    } cases[] = {{"link to a file outside", outside / "victim.txt"}, {"dangling link", outside / "made.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(lock);
        fs::create_symlink(c.to, lock);
        try {
            merge_write_json_object(target, json{{"a", 1}}, 2);
            ADD_FAILURE() << "wrote through the link";
        } catch (const std::exception& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path_to_utf8(lock)), std::string::npos) << message;
            EXPECT_NE(message.find("link"), std::string::npos) << message;
        }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_TRUE(fs::is_symlink(lock));
    }
    EXPECT_EQ(read_text(outside / "victim.txt"), precious);
    EXPECT_FALSE(fs::exists(outside / "made.txt"));
    // The mark is read without following it either.
    EXPECT_EQ(read_write_mark(target), 0u);
}
#endif

// A writer killed mid-save leaves its temporary file; the next write of that
// file (under its lock, so no live writer's) removes it.
TEST(LockFiles, AKilledWritersTemporaryFileGoesWithTheNextWriteOfThatFile) {
    TempDir root;
    override_app_root_for_tests(root.path());
    ensure_runtime_dirs();
    const fs::path file = app_dirs().GAMES_DIR / "VX_GameData_V3.json";
    const auto leftovers = [&] {
        std::vector<std::string> tmp;
        for (const std::string& entry : entries_below(file.parent_path()))
            if (entry.find(".tmp-") != std::string::npos) tmp.push_back(entry);
        return tmp;
    };
    // A kill between two saves leaves nothing; the next writer is started
    // until one is caught inside a save (nearly always the first).
    for (int attempt = 0; attempt < 20 && leftovers().empty(); ++attempt) {
        vx::testing::Process writer({path_to_utf8(vx::testing::lock_child_program()), "write",
                                     path_to_utf8(root.path()), path_to_utf8(file)});
        ASSERT_TRUE(writer.wait_for_output("1", vx::testing::WAIT_BOUND)) << writer.err();
        writer.stop(9);
    }
    ASSERT_FALSE(leftovers().empty()) << "no writer was caught inside a save";
    write_json_file(file, json{{"after", true}}, 2);
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    EXPECT_EQ(read_text(file), "{\n  \"after\": true\n}");
}

// A thread that must not wait tries the lock once: with another program
// holding it, the write fails at once and says which file it was for.
TEST(LockFiles, UnderNoLockWaitAHeldLockFailsTheWriteAtOnceNamingTheFile) {
    TempDir root;
    override_app_root_for_tests(root.path());
    const fs::path target = settings_file();
    const auto wait = file_lock_wait();
    set_file_lock_wait(std::chrono::minutes(10));
    {
        vx::testing::ChildLockHolder other(root.path(), target);
        NoLockWait no_wait;
        EXPECT_THROW(merge_write_json_object(target, json{{"a", 1}}, 2), std::runtime_error);
        ASSERT_TRUE(no_wait.busy());
        EXPECT_EQ(*no_wait.busy(), target);
        EXPECT_FALSE(fs::exists(target));
    }
    set_file_lock_wait(wait);
    NoLockWait no_wait;
    merge_write_json_object(target, json{{"a", 1}}, 2);
    EXPECT_FALSE(no_wait.busy());
    EXPECT_EQ(read_text(target), "{\n  \"a\": 1\n}");
}
