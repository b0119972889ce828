// The whole self-test, holds included (about 66 s), in the real main window
// against the real service in emulator mode, with the test sound the build
// ships in its assets. Afterwards every store it touched is as
// it was, earlier test-named records and look-alikes included.
#include <cstdlib>
#include <map>

#include <QTimer>

#include "live_lumora.hpp"
#include "selftest_window_fixture.hpp"

namespace vx::app {
namespace {

// Every plain file below `dir` by its path relative to it, with its bytes.
std::map<std::string, std::string> files_below(const fs::path& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) out[fs::relative(it->path(), dir).string()] = testing::read_text(it->path());
    return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A library's records; a missing file holds none.
json library_records(const fs::path& p) {
    return fs::exists(p) ? json::parse(testing::read_text(p)) : json::object();
}

class SelfTestFullRun : public SelfTestWindow {
protected:
    void SetUp() override {
        SelfTestWindow::SetUp();
        // The system's temporary folder of this test alone, so that what the
        // run leaves there can be seen.
        tmp_ = root_.path() / "tmp";
        fs::create_directories(tmp_);
        const char* old_tmp = std::getenv("TMPDIR");
        if (old_tmp) old_tmpdir_ = old_tmp;
        setenv("TMPDIR", tmp_.c_str(), 1);
        old_cwd_ = fs::current_path();
    }
    void TearDown() override {
        SelfTestWindow::TearDown();
        fs::current_path(old_cwd_);
        if (old_tmpdir_) setenv("TMPDIR", old_tmpdir_->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // The test sound the build ships in its root's assets, among the assets
    // of the working folder (the test program does not stand in that root).
    bool take_shipped_sound() {
        const char* build_root = std::getenv("VX_BUILD_ROOT");
        if (!build_root) return false;
        const fs::path shipped = fs::path(build_root) / "assets" / "SmokeTest.mp3";
        fs::create_directories(root_.path() / "assets");
        std::error_code ec;
        fs::copy_file(shipped, root_.path() / "assets" / "SmokeTest.mp3", ec);
        fs::current_path(root_.path());
        return !ec;
    }

    fs::path tmp_;
    fs::path old_cwd_;
    std::optional<std::string> old_tmpdir_;
};

// The runner is the session's: a window without the CONTROLLER CONFIG tab
// runs it all the same.
TEST_F(SelfTestFullRun, NineStepsPassWithoutControllerConfigAndEveryStoreIsAsBefore) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    testing::LiveLumora service;
    ASSERT_TRUE(service.ready()) << service.output();
    setenv("LUMORA_PORT", std::to_string(service.port()).c_str(), 1);
    ASSERT_TRUE(take_shipped_sound()) << "the build's assets hold no SmokeTest.mp3";

    const json earlier = {{"catalog_override", {{"title", "SmokeTest"}}}, {"controls", {{"P1_A", "1,2,3"}}}};
    const json deluxe = {{"catalog_override", {{"title", "Smoke-Test Deluxe"}}}};
    testing::write_text(data_ / "games" / "VX_GameData_V3.json",
                        json{{"smoketest", earlier}, {"smoke_test_deluxe", deluxe}, {"sf2", json::object()}}.dump());
    fs::create_directories(keymap_dir());
    testing::write_text(keymap_dir() / "SmokeTest.json", R"({"name": "SmokeTest", "controls": {"P1_A": "9,9,9"}})");
    testing::write_text(keymap_dir() / "smoke_test_other.json", R"({"name": "smoke test", "controls": {}})");
    testing::write_text(tmp_ / "smoketest_notes.txt", "kept");
    AppModules modules = default_modules();
    std::erase_if(modules.tabs, [](const TabSpec& t) { return t.id == "controller"; });
    start(std::move(modules));
    ASSERT_EQ(gui_->tab("controller"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gui_->session().is_connected(); }, 5000));

    const json db_before = db_on_disk();
    const auto keymaps_before = files_below(keymap_dir());
    const json anims_before = library_records(animation_library_file());
    const json fx_before = library_records(fx_library_file());
    const auto tmp_before = names_in(tmp_);
    const json led_before = gui_->session().model().deck.led_state;

    press(Qt::Key_F12);
    // The FX record holds the editor's settings and the band of every button,
    // as the editor's ASSIGN set it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() >= 2; }, 20000));
    {
        const json* fx = gui_->session().model().effects.fx_library->get_fx_by_name("Smoke Test");
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ((*fx)["meta"]["source"], "dev_smoke_audio");
        EXPECT_EQ((*fx)["meta"]["editor_state"].value("assignments", json()).size(), led_before.size())
            << (*fx)["meta"]["editor_state"].dump();
        EXPECT_EQ((*fx)["applied_to"].size(), led_before.size());
        // The editor's own ASSIGN made them; its notice went to the run's
        // log, not to a box waiting for the operator.
        const std::string assigned = "[Assigned] Assigned " + std::to_string(led_before.size()) + " buttons to Full Range.";
        const auto& lines = runner_->log_lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), assigned), lines.end());
        EXPECT_EQ(dialogs_.count("Assigned"), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner_->running(); }, 150000));
    const auto& r = runner_->results();
    ASSERT_EQ(r.size(), 9u);
    for (const auto& step : r) EXPECT_TRUE(step.passed) << step.name << ": " << step.detail;
    EXPECT_TRUE(r[1].detail.starts_with("rom=smoketest fx='Smoke Test' start='SmokeTest_Start' end='SmokeTest_End' "
                                        "frames="))
        << r[1].detail;
    EXPECT_NE(r[3].detail.find(" hw=connected start=GAME_START: SmokeTest_Start (SmokeTest)"), std::string::npos)
        << r[3].detail;
    EXPECT_NE(r[5].detail.find("end=GAME_QUIT: SmokeTest_End (SmokeTest)"), std::string::npos) << r[5].detail;
    const std::string done = runner_->overlay()->text().toStdString();
    EXPECT_TRUE(done.starts_with("DEV SMOKE DONE: 9/9 passed in ")) << done;
    const double seconds = std::atof(done.substr(std::string("DEV SMOKE DONE: 9/9 passed in ").size()).c_str());
    EXPECT_GE(seconds, 60.0) << done;
    EXPECT_NE(runner_->report_window(), nullptr);

    EXPECT_EQ(db_on_disk(), db_before);
    EXPECT_EQ(db_on_disk()["smoketest"], earlier);
    EXPECT_EQ(db_on_disk()["smoke_test_deluxe"], deluxe);
    EXPECT_EQ(files_below(keymap_dir()), keymaps_before);
    EXPECT_EQ(library_records(animation_library_file()), anims_before);
    EXPECT_EQ(library_records(fx_library_file()), fx_before);
    EXPECT_EQ(names_in(tmp_), tmp_before) << "the converted sound and its folder are gone, nothing else";
    EXPECT_EQ(gui_->session().model().deck.led_state, led_before);
    EXPECT_TRUE(runner_->context().empty());
    // The test game is the earlier record again; the look-alike it never
    // selected stays unselected, and every search lists what it finds.
    expect_views_follow_the_catalogue("smoke_test_deluxe");
}

// A run killed after its third step leaves its game, button map, FX record
// and animations on disk with no context to clear them. The next start,
// stopped at once, takes every one of them away, in every file and list.
TEST_F(SelfTestFullRun, ARunKilledAfterItsThirdStepLeavesNoTraceOnceTheNextIsStopped) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(take_shipped_sound()) << "the build's assets hold no SmokeTest.mp3";
    testing::write_text(data_ / "games" / "VX_GameData_V3.json",
                        R"({"sf2": {"catalog_override": {"title": "Street Fighter II"}}})");
    start();
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() >= 3; }, 60000));
    for (const auto& r : runner_->results()) ASSERT_TRUE(r.passed) << r.name << ": " << r.detail;
    // The kill: the run's memory of what it made goes, what it wrote stays.
    runner_->context() = json::object();
    stop_run();
    ASSERT_TRUE(db_on_disk().contains("smoketest"));
    ASSERT_TRUE(fs::exists(keymap_dir() / "SmokeTest.json"));
    ASSERT_TRUE(library_records(animation_library_file()).contains("SmokeTest_Start"));

    // A new process on the same data folder.
    gui_.reset();
    session_.reset();
    delete window_.data();
    QApplication::processEvents();
    start();
    ASSERT_TRUE(gui_->session().model().games.rows.find_by_rom("smoketest")) << "the leftover is listed before the run";
    press(Qt::Key_F12);
    ASSERT_TRUE(runner_->running());
    stop_run();
    EXPECT_FALSE(runner_->running());

    const json db = db_on_disk();
    EXPECT_FALSE(db.contains("smoketest")) << db.dump();
    EXPECT_TRUE(db.contains("sf2"));
    EXPECT_TRUE(files_below(keymap_dir()).empty());
    const json anims = library_records(animation_library_file());
    for (const auto& [name, rec] : anims.items()) EXPECT_EQ(name.find("SmokeTest"), std::string::npos) << name;
    const json fx = library_records(fx_library_file()).value("fx", json::object());
    for (const auto& [id, rec] : fx.items()) EXPECT_NE(rec.value("name", ""), "Smoke Test") << id;
    EXPECT_FALSE(gui_->session().model().games.rows.find_by_rom("smoketest"));
    expect_views_follow_the_catalogue("smoketest");
}

TEST_F(SelfTestFullRun, QuitDuringARunClearsUpAndWhatAnInterruptedRunLeftIsNotPutBack) {
    if (!fs::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    testing::LiveLumora service;
    ASSERT_TRUE(service.ready()) << service.output();
    setenv("LUMORA_PORT", std::to_string(service.port()).c_str(), 1);
    ASSERT_TRUE(take_shipped_sound()) << "the build's assets hold no SmokeTest.mp3";

    // What a run stopped before its clean-up (by an older build) left: its
    // own game, button map and animation, each carrying the run's marker.
    const json left_game = {{"metadata", {{"title", "SmokeTest"}, {"source", "dev_smoke"}}},
                            {"controls", {{"P1_A", "1,2,3"}}}};
    testing::write_text(data_ / "games" / "VX_GameData_V3.json",
                        json{{"smoketest", left_game}, {"sf2", json::object()}}.dump());
    fs::create_directories(keymap_dir());
    testing::write_text(keymap_dir() / "SmokeTest.json",
                        R"({"name": "SmokeTest", "controls": {"P1_A": "9,9,9"}, "source": "dev_smoke"})");
    fs::create_directories(animation_library_file().parent_path());
    testing::write_text(animation_library_file(),
                        R"({"SmokeTest_Start": {"name": "SmokeTest_Start", "meta": {"source": "dev_smoke_audio"}}})");
    // Its FX record beside one of the operator's that only shares the name.
    const json own_fx = {{"fx_id", "own"}, {"name", "Smoke Test"}, {"meta", {{"source", "operator"}}}};
    fs::create_directories(fx_library_file().parent_path());
    testing::write_text(fx_library_file(),
                        json{{"fx",
                              {{"left", {{"fx_id", "left"}, {"name", "Smoke Test"}, {"meta", {{"source", "dev_smoke_audio"}}}}},
                               {"own", own_fx}}}}
                            .dump());
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gui_->session().is_connected(); }, 5000));
    const auto tmp_before = names_in(tmp_);

    // QUIT while the run is past its game step, during a hold.
    press(Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return runner_->results().size() >= 3; }, 60000));
    ASSERT_TRUE(runner_->running());
    QTimer::singleShot(0, [this] { gui_->quit_now(); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(runner_->running());

    // Nothing of either run is left, and the operator's own game is there.
    const json db = db_on_disk();
    EXPECT_FALSE(db.contains("smoketest")) << db.dump();
    EXPECT_TRUE(db.contains("sf2"));
    EXPECT_FALSE(fs::exists(keymap_dir() / "SmokeTest.json"));
    const json anims = library_records(animation_library_file());
    EXPECT_FALSE(anims.contains("SmokeTest_Start")) << anims.dump();
    EXPECT_FALSE(anims.contains("SmokeTest_End")) << anims.dump();
    const json fx = library_records(fx_library_file()).value("fx", json::object());
    EXPECT_EQ(fx.value("own", json()), own_fx);
    for (const auto& [id, rec] : fx.items())
        EXPECT_FALSE(rec.value("meta", json::object()).value("source", "").starts_with("dev_smoke")) << id;
    EXPECT_EQ(names_in(tmp_), tmp_before);
}

}  // namespace
}  // namespace vx::app
