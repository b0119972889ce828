// Two programs writing one shared file: each merge-write holds the file's
// writer lock from its re-read through its rename, so neither loses the
// other's keys; a writer kept out too long says so and writes nothing, and
// readers never wait for the lock.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "vx/file_lock.hpp"
#include "vx/json_io.hpp"
#include "lock_holder.hpp"
#include "vx_testing.hpp"

using namespace vx;
using vx::testing::LockHolder;
using vx::testing::read_text;
using vx::testing::TempDir;
using vx::testing::write_text;

namespace {

// Ends a child for good, whatever the test does next.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Exit code, or -1 when it did not end within `limit` (it is killed then).
    int wait(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

}  // namespace

TEST(SharedWriters, TwoProcessesMergeWritingSettingsKeysKeepEveryKeysLastValue) {
    TempDir dir;
    const fs::path file = dir / "data" / "config" / "vx_settings.json";
    write_text(file, "{\n  \"kept\": \"by hand\"\n}");
    constexpr int ROUNDS = 200;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    Child children[2];
    const char* keys[2] = {"lumora_led_count", "effects_seed"};
    for (int c = 0; c < 2; ++c) {
        children[c].pid = ::fork();
        ASSERT_GE(children[c].pid, 0);
        if (children[c].pid == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0) ::_exit(3);  // both begin when the pipe closes
            for (int i = 1; i <= ROUNDS; ++i) {
                try {
                    merge_write_json_object(file, json{{keys[c], i}}, 2);
                } catch (...) {
                    ::_exit(4);
                }
                // Another writer may have written since, but never an older value of this key.
                const JsonLoad now = _safe_load_json(file);
                if (!now.ok || now.value.value(keys[c], -1) != i) ::_exit(5);
            }
            ::_exit(0);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (Child& child : children) EXPECT_EQ(child.wait(std::chrono::seconds(120)), 0);
    const json last = json::parse(read_text(file));
    EXPECT_EQ(last["kept"], "by hand");
    EXPECT_EQ(last[keys[0]], ROUNDS);
    EXPECT_EQ(last[keys[1]], ROUNDS);
}

TEST(SharedWriters, EveryWriterKeptFromTheLockSaysSoWritesNothingAndReadersNeverWait) {
    struct Writer {
        const char* name;
        std::function<void(const fs::path&)> write;
    };
    const std::vector<Writer> writers{
        {"settings merge-write", [](const fs::path& f) { merge_write_json_object(f, json{{"a", 2}}, 2); }},
        {"JSON file write", [](const fs::path& f) { write_json_file(f, json{{"a", 2}}, 2); }},
        {"byte write", [](const fs::path& f) { write_file_atomic(f, "{\"a\": 2}"); }},
        {"piecewise write", [](const fs::path& f) { write_file_atomic(f, std::vector<std::string_view>{"{\"a\"", ": 2}"}); }},
    };
    const auto wait = file_lock_wait();
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const fs::path file = dir / "vx_settings.json";
        write_text(file, "{\n  \"a\": 1\n}");
        set_file_lock_wait(std::chrono::milliseconds(200));
        {
            LockHolder other(file);
            try {
                w.write(file);
                ADD_FAILURE() << "wrote while another writer held the lock";
            } catch (const std::exception& e) {
                const std::string said = e.what();
                EXPECT_NE(said.find(file.string()), std::string::npos) << said;
                EXPECT_NE(said.find("another program is writing it"), std::string::npos) << said;
            }
            EXPECT_EQ(read_text(file), "{\n  \"a\": 1\n}");
            // A reader goes on while the lock is held (with a long wait it would hang here).
            set_file_lock_wait(std::chrono::minutes(10));
            EXPECT_EQ(_safe_load_json(file).value["a"], 1);
            EXPECT_EQ(read_write_mark(file), 0u);
        }
        set_file_lock_wait(std::chrono::milliseconds(200));
        w.write(file);
        EXPECT_EQ(json::parse(read_text(file))["a"], 2);
        // Each locked write leaves a new mark, which a writer that remembers
        // the last one uses to tell that someone saved since.
        const auto first = read_write_mark(file);
        EXPECT_NE(first, 0u);
        w.write(file);
        EXPECT_NE(read_write_mark(file), first);
        // A writer holding the lock may call a helper that takes it again.
        {
            FileWriteLock outer(file);
            w.write(file);
            const auto mine = outer.wrote();
            EXPECT_EQ(read_write_mark(file), mine);
        }
    }
    set_file_lock_wait(wait);
}

TEST(SharedWriters, AFileNoOtherProgramWritesTakesNoLock) {
    // An export to a place the operator picked: no lock file is left beside
    // it, and a lock held on its name (nothing of ours would) keeps nothing out.
    TempDir dir;
    const fs::path file = dir / "Exported.json";
    const auto wait = file_lock_wait();
    set_file_lock_wait(std::chrono::minutes(10));
    write_json_file(file, json{{"a", 1}}, 2, Sharing::unshared);
    EXPECT_FALSE(fs::exists(write_lock_path(file)));
    {
        LockHolder other(file);
        write_file_atomic(file, "{\"a\": 2}", Sharing::unshared);
    }
    EXPECT_EQ(read_text(file), "{\"a\": 2}");
    set_file_lock_wait(wait);
}

TEST(SharedWriters, AMergeWriteReplacingAValueOfAnotherFormKeepsACopyFirst) {
    // A list or object under a settings key is nothing this program reads;
    // an update that replaces one leaves the old file beside it, once.
    TempDir dir;
    const fs::path file = dir / "vx_settings.json";
    const std::string old = "{\n  \"lumora_pinmap\": {\"custom\": [1, 2]},\n  \"tray_enabled\": true\n}";
    write_text(file, old);
    const auto backups = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("vx_settings.json.bak-", 0) == 0) found.push_back(read_text(e.path()));
        return found;
    };
    merge_write_json_object(file, json{{"tray_enabled", false}}, 2);  // leaves the object alone
    EXPECT_TRUE(backups().empty());
    merge_write_json_object(file, json{{"lumora_pinmap", "DEV20"}}, 2);
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_NE(backups()[0].find("\"custom\""), std::string::npos);
    merge_write_json_object(file, json{{"lumora_pinmap", "DEV32"}}, 2);
    EXPECT_EQ(backups().size(), 1u);
    EXPECT_EQ(json::parse(read_text(file))["lumora_pinmap"], "DEV32");
}
