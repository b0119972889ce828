// The self-test in the real main window, in a temporary root with a small
// game database, a loopback listener standing in for the service.
#include "selftest_steps.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include "ControllerConfigTab.hpp"
#include "ModernButton.hpp"
#include "gui_answer.hpp"
#include "lock_holder.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "selftest_window_fixture.hpp"

namespace vx::app {
namespace {

TEST_F(SelfTestWindow, StopAfterTheFirstStepTakesAwayTheTestGameAndItsButtonMapAtOnce) {
    testing::write_text(data_ / "games" / "VX_GameData_V3.json", R"({
        "sf2": {"catalog_override": {"title": "Street Fighter II"}},
        "aaa": {"catalog_override": {"title": "Alpha"}}})");
    start();
    const json led_before = gui_->session().model().deck.led_state;
    // The game total is counted under the operator's own search, which the
    // step puts back after its 'x' filter.
    deck().set_game_search("street");
    press(Qt::Key_F12);
    ASSERT_TRUE(runner_->running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() == 1; }, 5000));
    const auto& first = runner_->results().front();
    EXPECT_TRUE(first.passed) << first.detail;
    EXPECT_TRUE(first.detail.starts_with("games=1 rom=smoketest controls=")) << first.detail;
    EXPECT_TRUE(first.detail.ends_with(" keymap=SmokeTest")) << first.detail;
    const fs::path keymap = keymap_dir() / "SmokeTest.json";
    ASSERT_TRUE(fs::exists(keymap));
    const json map = json::parse(testing::read_text(keymap));
    EXPECT_EQ(map["source"], "dev_smoke");
    EXPECT_NE(map["controls"].begin()->get<std::string>().find('|'), std::string::npos);
    const json saved = db_on_disk();
    ASSERT_TRUE(saved.contains("smoketest"));
    EXPECT_EQ(saved["smoketest"]["metadata"]["title"], "SmokeTest");
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "smoketest");

    stop_run();
    EXPECT_FALSE(runner_->running());
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
    EXPECT_FALSE(fs::exists(keymap));
    EXPECT_EQ(gui_->session().model().deck.led_state, led_before) << "the deck's colours are put back";
    expect_views_follow_the_catalogue("smoketest");
    EXPECT_EQ(deck().game_detail("profile_rom"), EMPTY_DETAIL);
    EXPECT_EQ(runner_->overlay()->text(), "DEV SMOKE STOPPED");
    EXPECT_EQ(runner_->report_window(), nullptr);
    QTest::qWait(1200);
    EXPECT_EQ(runner_->results().size(), 1u);
}

// Another program holds the database's lock while the first step writes
// the test game: the window keeps answering, the run's log names the file it
// waits for, and the step ends, passed, once the record is in the file.
TEST_F(SelfTestWindow, AStepWhoseWriteMeetsAHeldLockEndsOnceItIsWritten) {
    const fs::path db = data_ / "games" / "VX_GameData_V3.json";
    testing::write_text(db, R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}})");
    start();
    const testing::LockWaitFor wait(testing::WAIT_BOUND);
    testing::ChildLockHolder other(root_.path(), db);
    press(Qt::Key_F12);
    const auto logged = [&] {
        const auto& lines = runner_->log_lines();
        return std::find(lines.begin(), lines.end(), save_waiting_text(db)) != lines.end();
    };
    ASSERT_TRUE(testing::spin_until(logged));
    EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
    EXPECT_TRUE(runner_->results().empty());
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
    other.release();
    ASSERT_TRUE(testing::spin_until([&] { return runner_->results().size() == 1; }));
    EXPECT_TRUE(runner_->results()[0].passed) << runner_->results()[0].detail;
    EXPECT_EQ(db_on_disk()["smoketest"]["metadata"]["title"], "SmokeTest");
    EXPECT_TRUE(fs::exists(keymap_dir() / "SmokeTest.json"));
    stop_run();
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
}

// Stopped while another program holds the database's lock, the clean-up
// waits for it off the GUI thread: the stop returns at once, the window
// keeps answering, and once the lock is freed no test record is left in the
// file and the log says what was removed.
TEST_F(SelfTestWindow, AStopWhoseCleanUpMeetsAHeldLockEndsOnceTheLockIsFreed) {
    using std::chrono::milliseconds;
    const fs::path db = data_ / "games" / "VX_GameData_V3.json";
    testing::write_text(db, R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}})");
    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(testing::spin_until([&] { return runner_->results().size() == 1; }));
    ASSERT_TRUE(db_on_disk().contains("smoketest"));

    const testing::LockWaitFor wait(testing::WAIT_BOUND);
    testing::ChildLockHolder other(root_.path(), db);
    const auto asked = std::chrono::steady_clock::now();
    press(Qt::Key_Escape);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(100)) << "the stop waited";
    EXPECT_FALSE(runner_->running());
    const auto logged = [&] {
        const auto& lines = runner_->log_lines();
        return std::find(lines.begin(), lines.end(), save_waiting_text(db)) != lines.end();
    };
    ASSERT_TRUE(testing::spin_until(logged));
    EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
    EXPECT_TRUE(runner_->cleaning_up());
    EXPECT_TRUE(db_on_disk().contains("smoketest"));

    other.release();
    ASSERT_TRUE(testing::spin_until([&] { return !runner_->cleaning_up(); }));
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
    EXPECT_TRUE(db_on_disk().contains("sf2"));
    EXPECT_FALSE(fs::exists(keymap_dir() / "SmokeTest.json"));
    EXPECT_FALSE(gui_->session().model().games.rows.find_by_rom("smoketest"));
    const std::string said = runner_->log_lines().back();
    EXPECT_TRUE(said.starts_with("Cleanup on stop: cleanup removed=")) << said;
    EXPECT_NE(said, "Cleanup on stop: cleanup removed=0");
}

// The clean-up's sweep of an animation a run left, while another program
// holds the animation library's lock: the window keeps answering, the log
// names the file, and the count the clean-up gives comes once the library
// is written, the operator's own animation kept.
TEST_F(SelfTestWindow, TheCleanUpsAnimationWriteWaitsOffTheWindowAndIsCountedOnceIn) {
    const fs::path db = data_ / "games" / "VX_GameData_V3.json";
    const fs::path animations = data_ / "library" / "VX_AnimationLibrary.json";
    testing::write_text(db, R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}})");
    testing::write_text(animations, R"({"Mine": {"events": {}}})");
    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(testing::spin_until([&] { return runner_->results().size() == 1; }));
    ReferenceLibraries* libs = session_->libraries();
    ASSERT_NE(libs, nullptr);
    libs->animation_library["Left"] = {{"events", json::object()}, {"meta", {{"source", "dev_smoke_audio"}}}};

    const testing::LockWaitFor wait(testing::WAIT_BOUND);
    testing::ChildLockHolder other(root_.path(), animations);
    press(Qt::Key_Escape);
    const auto logged = [&] {
        const auto& lines = runner_->log_lines();
        return std::find(lines.begin(), lines.end(), save_waiting_text(animations)) != lines.end();
    };
    ASSERT_TRUE(testing::spin_until(logged));
    EXPECT_LT(testing::answer_time(), testing::ANSWER_BOUND);
    EXPECT_TRUE(runner_->cleaning_up());

    other.release();
    ASSERT_TRUE(testing::spin_until([&] { return !runner_->cleaning_up(); }));
    // The keymap file, the test game and the animation.
    EXPECT_EQ(runner_->log_lines().back(), "Cleanup on stop: cleanup removed=3");
    const json file = json::parse(testing::read_text(animations));
    EXPECT_FALSE(file.contains("Left"));
    EXPECT_TRUE(file.contains("Mine"));
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
}

// A run that was killed left its sound folder in the temporary folder; the
// next start takes it away, and leaves a running one's alone.
TEST_F(SelfTestWindow, AStartSweepsTheFolderAKilledRunLeft) {
    const fs::path tmp = root_.path() / "tmp";
    fs::create_directories(tmp);
    const char* old_tmp = std::getenv("TMPDIR");
    const std::optional<std::string> saved = old_tmp ? std::optional<std::string>(old_tmp) : std::nullopt;
    setenv("TMPDIR", tmp.c_str(), 1);
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const fs::path left = tmp / ("vx_smoke_" + std::to_string(ended) + "-k1Ll3d");
    const fs::path running = tmp / ("vx_smoke_" + std::to_string(::getppid()) + "-aL1ve0");
    testing::write_text(left / "vx_audio_x.wav", "RIFF");
    fs::create_directories(running);

    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(runner_->running());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running));
    stop_run();
    EXPECT_FALSE(runner_->running());
    if (saved) setenv("TMPDIR", saved->c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_F(SelfTestWindow, TheCleanUpPutsBackAnEarlierTestGameAndLeavesLookAlikesAlone) {
    const json earlier = {{"catalog_override", {{"title", "SmokeTest"}}}, {"controls", {{"P1_A", "1,2,3"}}}};
    const json deluxe = {{"catalog_override", {{"title", "Smoke-Test Deluxe"}}}};
    testing::write_text(data_ / "games" / "VX_GameData_V3.json",
                        json{{"smoketest", earlier}, {"smoke_test_deluxe", deluxe}, {"sf2", json::object()}}.dump());
    fs::create_directories(keymap_dir());
    const std::string earlier_map = R"({"name": "SmokeTest", "controls": {"P1_A": "9,9,9"}})";
    testing::write_text(keymap_dir() / "SmokeTest.json", earlier_map);
    testing::write_text(keymap_dir() / "smoke_test_other.json", R"({"name": "smoke test", "controls": {}})");
    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() == 1; }, 5000));
    EXPECT_TRUE(runner_->results().front().passed) << runner_->results().front().detail;
    EXPECT_NE(testing::read_text(keymap_dir() / "SmokeTest.json"), earlier_map);
    stop_run();
    const json after = db_on_disk();
    EXPECT_EQ(after["smoketest"], earlier);
    EXPECT_EQ(after["smoke_test_deluxe"], deluxe);
    EXPECT_EQ(testing::read_text(keymap_dir() / "SmokeTest.json"), earlier_map);
    EXPECT_TRUE(fs::exists(keymap_dir() / "smoke_test_other.json"));
    EXPECT_TRUE(runner_->context().empty());
}

TEST_F(SelfTestWindow, WithoutTheSoundTheFxStepFailsAndTheEmulatorStepPlaysTheGamesOwnColours) {
    testing::write_text(data_ / "games" / "VX_GameData_V3.json",
                        R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}})");
    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() == 4; }, 10000));
    const auto& r = runner_->results();
    EXPECT_TRUE(r[0].passed) << r[0].detail;
    EXPECT_FALSE(r[1].passed);
    EXPECT_EQ(r[1].detail, "SmokeTest.mp3 not found in assets folder");
    EXPECT_FALSE(r[2].passed) << "the animations step 2 should have made are missing";
    EXPECT_TRUE(r[3].passed) << r[3].detail;
    EXPECT_NE(r[3].detail.find("start=GAME_START: no_animation (Current Deck)"), std::string::npos) << r[3].detail;
    stop_run();
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
    EXPECT_FALSE(fs::exists(keymap_dir() / "SmokeTest.json"));
}

// With the two test animations already in the library (the sound missing, so
// the FX step makes none), the GAME MANAGER step binds both events through
// the tab's Event Assignments lists, and the stop keeps the animations it did
// not make.
TEST_F(SelfTestWindow, TheGameManagerStepBindsBothEventsThroughTheTab) {
    testing::write_text(data_ / "games" / "VX_GameData_V3.json",
                        R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}})");
    const json anims = json::parse(R"({
        "SmokeTest_Start": {"events": {"GAME_START": [{"anim": "TEASE", "duration": 30.0}]}},
        "SmokeTest_End": {"events": {"GAME_QUIT": [{"anim": "PULSE_BLUE", "duration": 30.0}]}}})");
    testing::write_text(animation_library_file(), anims.dump());
    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() == 3; }, 10000));
    // Its writes, made on the save worker, in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gui_->session().model().games.writing(); }, 10000));
    const auto& r = runner_->results();
    EXPECT_FALSE(r[1].passed);
    ASSERT_TRUE(r[2].passed) << r[2].detail;
    EXPECT_EQ(r[2].detail, "gm_assign start=SmokeTest_Start end=SmokeTest_End map=SmokeTest");
    const json profile = db_on_disk()["smoketest"]["profile"];
    EXPECT_EQ(profile["events"]["GAME_START"], json::parse(R"({"animation": "SmokeTest_Start", "button_map": "SmokeTest"})"));
    EXPECT_EQ(profile["events"]["GAME_QUIT"], json::parse(R"({"animation": "SmokeTest_End", "button_map": "SmokeTest"})"));
    EXPECT_EQ(profile["fx_on_start"], "SmokeTest_Start");
    EXPECT_EQ(profile["fx_on_end"], "SmokeTest_End");
    auto* gm = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
    ASSERT_NE(gm, nullptr);
    ASSERT_EQ(gm->gm_field("rom_key"), "smoketest");
    stop_run();
    EXPECT_FALSE(db_on_disk().contains("smoketest"));
    const json kept = json::parse(testing::read_text(animation_library_file()));
    EXPECT_TRUE(kept.contains("SmokeTest_Start") && kept.contains("SmokeTest_End")) << kept.dump();

    // The editor lets the removed record go, and SAVE CHANGES cannot bring it back.
    EXPECT_EQ(gm->gm_field("rom_key"), "");
    EXPECT_EQ(gm->gm_field("title"), "");
    ModernButton* save = gm->button("SAVE CHANGES");
    ASSERT_NE(save, nullptr);
    QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
    EXPECT_FALSE(db_on_disk().contains("smoketest")) << db_on_disk().dump();
    EXPECT_FALSE(gui_->session().model().games.db().contains("smoketest"));
}

// The step no run reaches: it flips the COIN switch and back, and reads the
// summary the tab shows.
TEST_F(SelfTestWindow, TheControllerStepReadsTheSummaryAndLeavesTheFormAsItWas) {
    start();
    auto* tab = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    ASSERT_NE(tab, nullptr);
    const json before = *tab->controller_vars();
    ASSERT_TRUE(before.contains("include_coin"));
    selftest::SmokeSteps steps(gui_->session(), *runner_);
    EXPECT_EQ(steps.controller(), "summary=ok");
    EXPECT_EQ(*tab->controller_vars(), before);
    EXPECT_FALSE(tab->summary_text().empty());
}

}  // namespace
}  // namespace vx::app
