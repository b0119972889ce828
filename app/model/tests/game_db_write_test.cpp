// The game database written off the catalogue's thread: the job carries
// what it writes, so the catalogue may change while it runs, and the save
// queue never writes a large file on the owner's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "game_catalogue.hpp"
#include "game_db_write.hpp"
#include "lock_holder.hpp"
#include "save_queue.hpp"
#include "vx/file_lock.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

RecordChange vendor_change(const std::string& key, const std::string& vendor) {
    FieldChange f;
    f.path = json::json_pointer() / "vendor";
    f.value = vendor;
    return RecordChange{key, {f}};
}

// The catalogue's memory replaced between the job's making and its write:
// the file gets the records as they were, in their order, and the change.
TEST(GameDbWrite, AJobWritesTheRecordsAsTheyWereWhenMadeWhateverTheMemoryDoesMeanwhile) {
    TempDir dir;
    const fs::path file = dir / "data" / "games" / "VX_GameData_V3.json";
    const std::string galaga = R"({
        "title": "Galaga",   "odd spacing": [1,2]
    })";
    write_text(file, "{\n    \"galaga\": " + galaga + ",\n    \"sf2\": {\"vendor\": \"\"}\n}");
    GameCatalogue games;
    games.load(file);
    auto prepared = games.prepare(vendor_change("SF2", "Capcom"), false, file);
    ASSERT_TRUE(std::holds_alternative<GameDbJob>(prepared));
    const GameDbJob job = std::get<GameDbJob>(std::move(prepared));
    EXPECT_EQ(job.keys, std::vector<std::string>{"sf2"});
    // While it is written, a further operation waits.
    EXPECT_TRUE(std::holds_alternative<GameCatalogue::ChangeResult>(games.prepare(vendor_change("galaga", "Namco"), false, file)));

    games.replace(json{{"other", json::object()}});
    GameDbDone done;
    std::thread([&] { done = run_game_db_job(job); }).join();
    ASSERT_FALSE(done.error) << *done.error;
    const json written = json::parse(read_text(file));
    EXPECT_EQ(written, json::parse(R"({"galaga": {"title": "Galaga", "odd spacing": [1, 2]}, "sf2": {"vendor": "Capcom"}})"));
    EXPECT_EQ(written.begin().key(), "galaga");

    const GameCatalogue::ChangeResult result = games.finish(job, std::move(done));
    EXPECT_TRUE(result.ok());
    EXPECT_FALSE(games.writing());
    EXPECT_EQ(games.db()["sf2"]["vendor"], "Capcom");
}

// The owner's queue of a save queue: the worker posts each outcome here, and
// the test runs them as the GUI thread would, until what it waits for holds.
struct PostedCalls {
    std::mutex m;
    std::deque<std::function<void()>> posted;

    SaveQueue::Post post() {
        return [this](std::function<void()> fn) {
            const std::lock_guard<std::mutex> g(m);
            posted.push_back(std::move(fn));
        };
    }
    bool run_until(const std::function<bool()>& holds) {
        const auto deadline = std::chrono::steady_clock::now() + testing::WAIT_BOUND;
        while (!holds() && std::chrono::steady_clock::now() < deadline) {
            std::function<void()> next;
            {
                const std::lock_guard<std::mutex> g(m);
                if (!posted.empty()) {
                    next = std::move(posted.front());
                    posted.pop_front();
                }
            }
            if (next) next();
            else std::this_thread::yield();
        }
        return holds();
    }
};

// A large job is written on the worker, its outcome told through the
// owner's queue; a small one is written at once, before run returns.
TEST(SaveQueue, ALargeFileIsWrittenOnTheWorkerAndASmallOneAtOnce) {
    TempDir dir;
    PostedCalls calls;
    SaveQueue queue(calls.post());
    const auto owner = std::this_thread::get_id();
    std::thread::id wrote_on;
    std::optional<SaveOutcome> told;
    const auto job = [&](const char* name, bool large) {
        SaveJob j;
        j.file = dir / name;
        j.large = large;
        j.write = [&] {
            wrote_on = std::this_thread::get_id();
            return std::string();
        };
        j.done = [&](const SaveOutcome& o) { told = o; };
        return j;
    };

    queue.run(job("small.json", false));
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->saved);
    EXPECT_EQ(wrote_on, owner);

    told.reset();
    queue.run(job("large.json", true));
    EXPECT_FALSE(told);
    EXPECT_TRUE(queue.waiting_for(dir / "large.json"));
    ASSERT_TRUE(calls.run_until([&] { return told.has_value(); }));
    EXPECT_TRUE(told->saved);
    EXPECT_FALSE(told->waited);
    EXPECT_NE(wrote_on, owner);
    EXPECT_EQ(queue.waiting(), 0u);
}

// A quit while a write waits for another program's lock and a removal is
// held behind it, with the application's event loop no longer running (its
// posted outcomes never run): freed during the quit, both are in the file
// and their outcomes told; held past the bound, the file is as it was and
// the quit names both, soon after the bound.
TEST(GameDbWrite, AQuitMakesTheChangesHeldBehindAWaitingWriteOrNamesThem) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::chrono::milliseconds bound;
        bool freed;
    };
    for (const Case& c : {Case{"freed during the quit", testing::WAIT_BOUND, true},
                          Case{"held past the bound", 300ms, false}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path file = dir / "data" / "games" / "VX_GameData_V3.json";
        const std::string bytes = R"({"galaga": {"title": "Galaga"}, "sf2": {"vendor": ""}})";
        write_text(file, bytes);
        GameCatalogue games;
        games.load(file);
        SaveQueue queue([](std::function<void()>) {});
        const testing::LockWaitFor wait(c.bound);
        std::optional<testing::LockHolder> other(std::in_place, file);

        std::vector<std::string> told;
        const auto write = [&](RecordChange change, bool remove) {
            GameDbWrite w;
            w.change = std::move(change);
            w.remove = remove;
            w.waiting = [&told, key = w.change.key](const fs::path&) { told.push_back("waiting " + key); };
            w.done = [&told, key = w.change.key](GameCatalogue::ChangeResult r, bool) {
                told.push_back((r.ok() ? "saved " : "failed ") + key);
            };
            write_game_db(&queue, games, file, std::move(w));
        };
        write(vendor_change("sf2", "Capcom"), false);
        write(RecordChange{"galaga", {}}, true);
        ASSERT_EQ(told, std::vector<std::string>{"waiting sf2"});

        std::thread freeing([&] {
            if (!c.freed) return;
            const auto deadline = std::chrono::steady_clock::now() + testing::WAIT_BOUND;
            while (!queue.quitting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            other->release();
        });
        const auto began = std::chrono::steady_clock::now();
        const std::optional<std::string> unsaved = finish_saves_at_quit(&queue, games);
        const auto took = std::chrono::steady_clock::now() - began;
        freeing.join();
        other.reset();

        if (c.freed) {
            EXPECT_FALSE(unsaved) << *unsaved;
            EXPECT_EQ(told, (std::vector<std::string>{"waiting sf2", "saved sf2", "saved galaga"}));
            EXPECT_EQ(json::parse(read_text(file)), json::parse(R"({"sf2": {"vendor": "Capcom"}})"));
        } else {
            ASSERT_TRUE(unsaved);
            EXPECT_NE(unsaved->find("- the change of the game 'sf2' in " + file.string()), std::string::npos) << *unsaved;
            EXPECT_NE(unsaved->find("- the removal of the game 'galaga' from " + file.string()), std::string::npos)
                << *unsaved;
            EXPECT_EQ(told, std::vector<std::string>{"waiting sf2"});
            EXPECT_EQ(read_text(file), bytes);
            EXPECT_LT(took, c.bound + 5s);
        }
        EXPECT_EQ(queue.waiting(), 0u);
    }
}

// A save that comes behind another of the same file hears that it waits
// only when that one waits for another program's lock, not while this
// program's own large save is merely being written.
TEST(SaveQueue, ASaveBehindAnotherHearsItWaitsOnlyWhenThatOneWaitsForALock) {
    TempDir dir;
    const fs::path file = dir / "large.json";
    PostedCalls calls;
    SaveQueue queue(calls.post());
    int waits = 0, done = 0;
    const auto job = [&] {
        SaveJob j;
        j.file = file;
        j.large = true;
        j.write = [file] {
            FileWriteLock lock(file);
            return std::string();
        };
        j.waiting = [&](const fs::path&) { ++waits; };
        j.done = [&](const SaveOutcome&) { ++done; };
        return j;
    };
    const auto drain_until_done = [&](int count) { return calls.run_until([&] { return done >= count; }); };

    // The first save's outcome is not taken in before the posted calls run,
    // so the second is behind it however fast the worker is.
    queue.run(job());
    queue.run(job());
    EXPECT_EQ(waits, 0);
    ASSERT_TRUE(drain_until_done(2));

    testing::LockWaitFor wait(testing::WAIT_BOUND);
    {
        testing::LockHolder other(file);
        queue.run(job());
        queue.run(job());
        EXPECT_EQ(waits, 2);
    }
    ASSERT_TRUE(drain_until_done(4));
    EXPECT_EQ(queue.waiting(), 0u);
}

}  // namespace
}  // namespace vx::app
