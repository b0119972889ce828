// The game database, the FX and animation libraries as two programs share them: the real catalogue in two
// processes saving at once keeps every edit of both; a file the catalogue
// cannot replace as it is (read-only, fields it does not read, a link out of
// the data folder) is refused or copied aside, never silently lost.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FXLibrary.hpp"
#include "game_catalogue.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/game_db.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

std::vector<fs::path> backups_of(const fs::path& file) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind(file.filename().string() + ".bak-", 0) == 0) found.push_back(e.path());
    return found;
}

int mode_of(const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Exit code of a child, or -1 when it did not end within the bound (killed then).
int wait_child(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(SharedGameDb, TwoProcessesSavingDifferentGamesAtOnceKeepEveryEdit) {
    TempDir dir;
    const fs::path file = dir / "data" / "games" / "VX_GameData_V3.json";
    write_text(file, R"({"pacman": {"vendor": "Namco"}, "sf2": {"vendor": "Capcom"}, "mk": {"vendor": "Midway"}})");
    constexpr int ROUNDS = 50;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    const char* games[2] = {"pacman", "sf2"};
    pid_t pids[2];
    for (int c = 0; c < 2; ++c) {
        pids[c] = ::fork();
        ASSERT_GE(pids[c], 0);
        if (pids[c] == 0) {
            ::close(start[1]);
            GameCatalogue catalogue;
            catalogue.load(file);
            char go;
            if (::read(start[0], &go, 1) != 0) ::_exit(3);  // both begin when the pipe closes
            for (int i = 1; i <= ROUNDS; ++i) {
                // An edit of the game this program owns, and a new record each
                // round that only this program ever writes: a save of the other
                // program that did not merge would lose it for good.
                catalogue.edit(games[c])["metadata"]["players"] = std::to_string(i);
                catalogue.put(std::string(games[c]) + "-" + std::to_string(i), json{{"vendor", games[c]}});
                if (catalogue.save()) ::_exit(4);
            }
            ::_exit(0);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const pid_t pid : pids) EXPECT_EQ(wait_child(pid, std::chrono::seconds(180)), 0);
    const json db = load_game_db(file);
    EXPECT_EQ(db["mk"], json::parse(R"({"vendor": "Midway"})"));
    for (const char* game : games) {
        EXPECT_EQ(db[game]["metadata"]["players"], std::to_string(ROUNDS)) << game;
        EXPECT_EQ(db[game]["vendor"].is_string(), true) << game;
        for (int i = 1; i <= ROUNDS; ++i)
            EXPECT_TRUE(db.contains(std::string(game) + "-" + std::to_string(i))) << game << " round " << i;
    }
    EXPECT_EQ(db.size(), 3u + 2u * ROUNDS);
}

TEST(SharedGameDb, ASaveKeptFromTheLockSaysSoAndKeepsItsChangesForTheNext) {
    TempDir dir;
    const fs::path file = dir / "VX_GameData_V3.json";
    write_text(file, R"({"pacman": {"vendor": "Namco"}})");
    GameCatalogue games;
    games.load(file);
    games.edit("pacman")["vendor"] = "Namco Japan";
    const auto wait = file_lock_wait();
    set_file_lock_wait(std::chrono::milliseconds(200));
    {
        std::promise<void> taken, release;
        std::thread other([&] {
            FileWriteLock lock(file);
            taken.set_value();
            release.get_future().wait();
        });
        taken.get_future().wait();
        const auto error = games.save();
        release.set_value();
        other.join();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(file.string()), std::string::npos) << *error;
        EXPECT_NE(error->find("another program is writing it"), std::string::npos) << *error;
        EXPECT_EQ(load_game_db(file)["pacman"]["vendor"], "Namco");
    }
    EXPECT_EQ(games.save(), std::nullopt);
    EXPECT_EQ(load_game_db(file)["pacman"]["vendor"], "Namco Japan");
    set_file_lock_wait(wait);
}

TEST(SharedGameDb, AReadOnlyDatabaseRefusesTheSaveAndKeepsItsModeAndBytes) {
    TempDir dir;
    const fs::path file = dir / "VX_GameData_V3.json";
    const std::string bytes = "{\n    \"pacman\": {\n        \"vendor\": \"Namco\"\n    }\n}";
    write_text(file, bytes);
    ::chmod(file.c_str(), 0444);
    GameCatalogue games;
    games.load(file);
    games.edit("pacman")["vendor"] = "Namco Japan";
    const auto error = games.save();
    ASSERT_TRUE(error) << "a read-only database was replaced";
    EXPECT_NE(error->find(file.string()), std::string::npos) << *error;
    EXPECT_NE(error->find("read-only"), std::string::npos) << *error;
    EXPECT_EQ(read_text(file), bytes);
    EXPECT_EQ(mode_of(file), 0444);
    EXPECT_TRUE(backups_of(file).empty());
    // Made writable again, the next save writes the change kept in memory,
    // and the file keeps the mode the operator gave it.
    ::chmod(file.c_str(), 0640);
    EXPECT_EQ(games.save(), std::nullopt);
    EXPECT_EQ(load_game_db(file)["pacman"]["vendor"], "Namco Japan");
    EXPECT_EQ(mode_of(file), 0640);
}

TEST(SharedGameDb, ChangingWhatTheReadersDoNotTakeKeepsTheOldFileOnce) {
    // A record's vendor stored as a number and a profile stored as a text: the
    // editors would write them in their own form, so the first save that
    // changes one of them keeps a copy of the file as it was.
    const std::string bytes =
        R"({"pacman": {"vendor": 7, "profile": "ARCADE", "odd_key": [1]}, "sf2": {"vendor": "Capcom"}})";
    struct Case {
        const char* what;
        std::function<void(GameCatalogue&)> edit;
        bool kept;
    };
    const Case cases[] = {
        {"another record changes", [](GameCatalogue& g) { g.edit("sf2")["vendor"] = "Capcom Japan"; }, false},
        {"an understood field of the record changes",
         [](GameCatalogue& g) { g.edit("pacman")["controls"]["P1_A"] = "1,2,3"; }, false},
        {"the number becomes a text", [](GameCatalogue& g) { g.edit("pacman")["vendor"] = "Namco"; }, true},
        {"the text profile becomes an object",
         [](GameCatalogue& g) { g.edit("pacman")["profile"] = json{{"controller_mode", "ARCADE_PANEL"}}; }, true},
        {"the record is removed", [](GameCatalogue& g) { g.erase("pacman"); }, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path file = dir / "VX_GameData_V3.json";
        write_text(file, bytes);
        GameCatalogue games;
        games.load(file);
        c.edit(games);
        ASSERT_EQ(games.save(), std::nullopt) << c.what;
        const auto kept = backups_of(file);
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept) {
            EXPECT_EQ(read_text(kept[0]), bytes) << c.what;
        }
        // Unknown keys are carried as they are.
        if (games.db().contains("pacman")) {
            EXPECT_EQ(load_game_db(file)["pacman"]["odd_key"], json::array({1})) << c.what;
        }
        // A record that still holds such fields, edited where the readers
        // understand it, makes no copy at the next save either.
        games.edit("pacman")["controls"]["P1_B"] = "4,5,6";
        ASSERT_EQ(games.save(), std::nullopt) << c.what;
        EXPECT_EQ(backups_of(file).size(), c.kept ? 1u : 0u) << c.what;
    }
}

TEST(SharedGameDb, ADatabaseThatIsALinkOutOfTheDataFolderIsReplacedWithOneCopyOfTheLink) {
    TempDir dir;
    override_app_root_for_tests(dir.path());
    const fs::path outside = dir / "outside.json";
    const fs::path file = dir / "data" / "games" / "VX_GameData_V3.json";
    write_text(outside, R"({"pacman": {"vendor": "Namco"}})");
    fs::create_directories(file.parent_path());
    fs::create_symlink(outside, file);
    GameCatalogue games;
    games.load(file);
    ASSERT_TRUE(games.unread_file());
    games.put("sf2", json{{"vendor", "Capcom"}});
    ASSERT_TRUE(games.save()) << "the first save tells of the unread file";
    ASSERT_EQ(games.save(), std::nullopt);
    const auto kept = backups_of(file);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kept[0])));
    EXPECT_EQ(fs::read_symlink(kept[0]), outside);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_EQ(read_text(outside), R"({"pacman": {"vendor": "Namco"}})");
}

}  // namespace
}  // namespace vx::app

namespace vx::app {
namespace {

// Two child processes that run `body(c)` (c = 0 and 1) at once, once both
// are up; each one's exit code (-1 when it did not end within the bound).
std::array<int, 2> run_two_programs(const std::function<int(int)>& body) {
    int start[2];
    if (::pipe(start) != 0) return {-1, -1};
    pid_t pids[2];
    for (int c = 0; c < 2; ++c) {
        pids[c] = ::fork();
        if (pids[c] == 0) {
            ::close(start[1]);
            char go;
            if (::read(start[0], &go, 1) != 0) ::_exit(3);  // both begin when the pipe closes
            ::_exit(body(c));
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    std::array<int, 2> codes{};
    for (int c = 0; c < 2; ++c) codes[c] = pids[c] < 0 ? -1 : wait_child(pids[c], std::chrono::seconds(180));
    return codes;
}

// Two programs, each with a game manager open on the same game, each saving
// a field the other leaves alone, round after round: neither save may put
// the record it loaded over the other's.
TEST(SharedGameDb, TwoProcessesChangingDifferentFieldsOfOneGameKeepBoth) {
    TempDir dir;
    const fs::path file = dir / "data" / "games" / "VX_GameData_V3.json";
    write_text(file, R"({"sf2": {"vendor": "Capcom", "metadata": {"players": "2"}}, "mk": {"vendor": "Midway"}})");
    constexpr int ROUNDS = 20;
    const json::json_pointer fields[2] = {json::json_pointer("/vendor"), json::json_pointer("/metadata/players")};
    const auto codes = run_two_programs([&](int c) {
        // Each load is the catalogue's of its own program.
        GameCatalogue catalogue;
        catalogue.load(file);
        for (int i = 1; i <= ROUNDS; ++i) {
            // The editor's view of the record is the one it loaded, which
            // the other program's saves have made stale.
            const json loaded = catalogue.db()["sf2"];
            RecordChange change{"sf2", {field_set(loaded, fields[c], "p" + std::to_string(c) + "-" + std::to_string(i))}};
            if (!catalogue.change(change, file).ok()) return 4;
            if (catalogue.db()["sf2"].at(fields[c]) != change.fields[0].value) return 5;
        }
        return 0;
    });
    EXPECT_EQ(codes, (std::array<int, 2>{0, 0}));
    const json db = load_game_db(file);
    EXPECT_EQ(db["sf2"], json::parse(R"({"vendor": "p0-20", "metadata": {"players": "p1-20"}})"));
    EXPECT_EQ(db["mk"], json::parse(R"({"vendor": "Midway"})"));
    EXPECT_EQ(db.size(), 2u);
}

}  // namespace
}  // namespace vx::app

namespace vx::app {
namespace {

// Two programs saving new effects to one FX library, round after round:
// each save puts its one record onto the library as the other left it.
TEST(SharedFxLibrary, TwoProcessesAddingDifferentEffectsKeepEveryEffect) {
    TempDir dir;
    const fs::path file = dir / "data" / "library" / "VX_FXLibrary.json";
    write_text(file, R"({"fx": {}, "version": 1})");
    constexpr int ROUNDS = 15;
    const auto codes = run_two_programs([&](int c) {
        FXLibrary library(file, FXLibrary::WithoutMigration{});
        for (int i = 1; i <= ROUNDS; ++i) {
            try {
                library.save_fx(json{{"fx_id", ""}, {"name", "p" + std::to_string(c) + "-" + std::to_string(i)}});
            } catch (const std::exception&) {
                return 4;
            }
        }
        return 0;
    });
    EXPECT_EQ(codes, (std::array<int, 2>{0, 0}));
    FXLibrary library(file, FXLibrary::WithoutMigration{});
    EXPECT_EQ(library._db["fx"].size(), 2u * ROUNDS);
    for (int c = 0; c < 2; ++c)
        for (int i = 1; i <= ROUNDS; ++i) {
            const std::string name = "p" + std::to_string(c) + "-" + std::to_string(i);
            EXPECT_NE(library.get_fx_by_name(name), nullptr) << name;
        }
    EXPECT_EQ(library._db["version"], 1);
}

// Two programs adding animations to one library and removing their own,
// round after round: each save carries only its own records onto the file
// as the other left it.
TEST(SharedAnimationLibrary, TwoProcessesAddingDifferentAnimationsKeepEveryAnimation) {
    constexpr int ROUNDS = 15;
    TempDir dir;
    const fs::path file = dir / "data" / "library" / "VX_AnimationLibrary.json";
    write_text(file, R"({"Intro": {"events": {}}})");
    // Each adds one animation a round, and a draft that replaces the last.
    const auto codes = run_two_programs([&](int c) {
        AppState state;
        state.paths.animation_library_path = file;
        ReferenceLibraries libs(state);
        libs.animation_library = libs._load_animation_library();
        const std::string me = "p" + std::to_string(c) + "-";
        for (int i = 1; i <= ROUNDS; ++i) {
            libs.animation_library[me + std::to_string(i)] = json{{"events", {{"GAME_START", json::array()}}}};
            libs.animation_library["draft-" + me + std::to_string(i)] = json{{"events", json::object()}};
            libs.animation_library.erase("draft-" + me + std::to_string(i - 1));
            bool saved = false;
            libs._save_animation_library([&](const SaveOutcome& o) { saved = o.saved; });
            if (!saved) return 4;
        }
        return 0;
    });
    EXPECT_EQ(codes, (std::array<int, 2>{0, 0}));
    const json library = json::parse(read_text(file));
    EXPECT_TRUE(library.contains("Intro"));
    for (int c = 0; c < 2; ++c) {
        const std::string me = "p" + std::to_string(c) + "-";
        for (int i = 1; i <= ROUNDS; ++i) EXPECT_TRUE(library.contains(me + std::to_string(i))) << me << i;
        EXPECT_TRUE(library.contains("draft-" + me + std::to_string(ROUNDS))) << me;
    }
    EXPECT_EQ(library.size(), 1u + 2u * (ROUNDS + 1));
}

}  // namespace
}  // namespace vx::app
