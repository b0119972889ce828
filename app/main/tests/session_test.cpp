// The session starts and answers without any window; what it needs a window
// to do it announces, and the boxes it shows are the main window's only
// while that window lends them.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "AppSession.hpp"
#include "ArcadeGUI_V2.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "game_db_save.hpp"
#include "gui_answer.hpp"
#include "interrupt_quit.hpp"
#include "lock_holder.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        vx::testing::write_text(root_ / "data" / "config" / "vx_settings.json",
                                R"({"skip_splash": true, "auto_launch_lumora": false})");
    }
    void TearDown() override { COLORS = builtin_colors(); }
    vx::testing::TempDir root_;
};

TEST_F(Session, StartsWithoutAWindowAndAnnouncesWhatAWindowWouldDo) {
    vx::testing::write_text(app_dirs().GAMES_DIR / "VX_GameData_V3.json",
                            R"({"sf2": {"metadata": {"title": "Street Fighter II"}}})");
    AppSession session(default_modules(), Components{});
    std::vector<TabBuildError> notices;
    session.start(notices);
    session.model().effects.fx_library_now();
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(session.model().games.db().contains("sf2"));
    EXPECT_EQ(session.window(), nullptr);

    std::vector<std::string> wanted;
    QObject::connect(&session, &AppSession::tab_wanted, [&](const std::string& id) { wanted.push_back(id); });
    session.select_tab("gm");
    EXPECT_EQ(wanted, std::vector<std::string>{"gm"});

    // QUIT is the window's to carry out while one hears it; without one the
    // session ends what quitting ends itself.
    int quits = 0;
    auto heard = QObject::connect(&session, &AppSession::quit_wanted, [&] { ++quits; });
    session.quit_now();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(session.model().modes.force_exit);
    QObject::disconnect(heard);
    session.quit_now();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(session.model().modes.force_exit);
}

TEST_F(Session, TheMainWindowLendsItsBoxesAndItsTabsUntilItGoes) {
    AppSession session(default_modules(), Components{});
    Dialogs& own = session.dialogs();
    ScriptedDialogs boxes;
    QWidget* root = new QWidget();
    {
        ArcadeGUI_V2 gui(root, session);
        gui.set_dialogs(&boxes);
        QApplication::processEvents();
        ASSERT_TRUE(gui.initialized());
        session.model().effects.fx_library_now();
        EXPECT_EQ(session.window(), root);
        EXPECT_EQ(&session.dialogs(), &boxes);
        EXPECT_TRUE(session.gm().has_game_list());

        // A second window does not take the session's boxes over.
        ScriptedDialogs other;
        EXPECT_FALSE(session.lend_window(nullptr, &other, &other));
        EXPECT_EQ(&session.dialogs(), &boxes);

        // What the session asks of the window, the main window does.
        session.select_tab("gm");
        EXPECT_EQ(gui.notebook()->currentWidget(), gui.tab_page("gm"));
        session.dialogs().information("Done", "x");
        EXPECT_EQ(boxes.shown.back(), (ScriptedDialogs::Shown{"information", "Done", "x"}));
    }
    delete root;
    // Gone with the window: the boxes, the parent and the tabs' services.
    EXPECT_EQ(&session.dialogs(), &own);
    EXPECT_EQ(session.window(), nullptr);
    EXPECT_FALSE(session.gm().has_game_list());
}

// Ctrl+C ends the program through its QUIT: a game change that waits for
// another program's lock is written once the lock is freed while the quit
// waits, not dropped with the event loop.
TEST_F(Session, AnInterruptQuitsThroughTheQuitThatFinishesAHeldGameChange) {
    namespace vt = vx::testing;
    const std::filesystem::path db = app_dirs().GAMES_DIR / "VX_GameData_V3.json";
    vt::write_text(db, R"({"sf2": {"vendor": "Capcom"}, "pacman": {"vendor": "Namco"}})");
    AppSession session(default_modules(), Components{});
    std::vector<TabBuildError> notices;
    session.start(notices);
    ScriptedDialogs boxes;
    ASSERT_TRUE(session.lend_window(nullptr, &boxes, &boxes));

    const vt::LockWaitFor wait(vt::WAIT_BOUND);
    vt::ChildLockHolder other(root_.path(), db);
    const auto life = std::make_shared<const int>(0);
    write_game_change(session, life, RecordChange{"sf2", {}}, /*remove=*/true, nullptr);
    ASSERT_FALSE(boxes.shown.empty());
    ASSERT_EQ(boxes.shown.back(), (ScriptedDialogs::Shown{"information", "Saving", save_waiting_text(db)}));

    // The quit blocks this thread while it finishes the write: the lock is
    // freed from another one once the quit has begun.
    std::atomic<int> quits{0};
    std::atomic<bool> gave_up{false};
    const InterruptQuit interrupts([&] {
        ++quits;
        session.quit_now();
    });
    std::thread freer([&] {
        while (quits == 0 && !gave_up) std::this_thread::yield();
        other.release();
    });
    std::raise(SIGINT);
    const bool ended = vt::spin_until([&] { return session.model().modes.force_exit.load(); });
    gave_up = true;
    freer.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(quits, 1);
    const json file = json::parse(vt::read_text(db));
    EXPECT_FALSE(file.contains("sf2")) << file.dump();
    EXPECT_TRUE(file.contains("pacman"));
    for (const auto& shown : boxes.shown) EXPECT_NE(shown.title, "Not saved") << shown.text;
    session.lend_window(nullptr, nullptr, &boxes);
}

}  // namespace
}  // namespace vx::app
