// An event binding made in the real main window's GAME MANAGER with a map
// from SAVE MAP, then dispatched by the real Cuevane from the files the tab
// wrote to a loopback listener recording the requests.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "GameManagerTab.hpp"
#include "ModernButton.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "fake_listener.hpp"
#include "gui_answer.hpp"
#include "keymap_save.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace vt = vx::testing;

// Clicks the row whose text matches exactly. A failed ASSERT ends only this helper, so the calling
// test goes on with the failure recorded.
void pick(QWidget* box, const char* list_name, const char* text) {
    auto* list = box->findChild<QListWidget*>(list_name);
    ASSERT_NE(list, nullptr) << list_name;
    const auto items = list->findItems(text, Qt::MatchExactly);
    ASSERT_FALSE(items.isEmpty()) << text;
    list->scrollToItem(items.front());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
}

// Runs in three stages: save a map and bind it in the GUI, close the GUI and check the database
// file, then run the dispatcher on that file and look at the bytes it sends.
TEST(GmAssignWindow, ABindingWithASavedMapIsWhatTheDispatcherSends) {
    vt::TempDir root;
    vx::override_app_root_for_tests(root.path());
    vt::FakeListener listener;
    listener.set_reply(R"({"service": "Lumora", "status": "ok"})");
    // Set before the session is built, so that the application talks to the loopback listener and
    // its fixed reply.
    setenv("LUMORA_PORT", std::to_string(listener.port()).c_str(), 1);
    vt::write_text(root.path() / "data" / "config" / "vx_settings.json",
                   R"({"skip_splash": true, "auto_launch_lumora": false})");
    // Galaga starts with a title only, so whatever its profile holds at the end came from ASSIGN.
    vt::write_text(root.path() / "data" / "games" / "VX_GameData_V3.json",
                   R"({"galaga": {"catalog_override": {"title": "Galaga"}}})");
    const fs::path cuevane = vt::install_program(root.path(), "Cuevane");

    ScriptedDialogs dialogs;
    // Made outside the block and deleted after it, so the GUI and the session are destroyed while
    // their window still exists.
    auto* window = new QWidget();
    {
        AppModules modules = default_modules();
        // With a null factory there is nothing to build the vyra module from.
        modules.find("vyra")->factory = nullptr;
        AppSession session(std::move(modules), Components{});
        ArcadeGUI_V2 gui(window, session);
        gui.set_dialogs(&dialogs);
        QApplication::processEvents();
        auto* tab = dynamic_cast<GameManagerTab*>(gui.tab("gm"));
        ASSERT_NE(tab, nullptr);

        // This blue goes into the saved map. Finding "0,0,255" in the dispatcher's bytes at the
        // end shows that the colour made the whole trip.
        gui.session().model().deck.led_state["P1_A"]["colors"] = json::parse("[[0,0,255],[0,0,0],[0,0,0],[0,0,0]]");
        // The answer is queued before the save asks for a map name; the same name is then picked
        // in the quick list.
        dialogs.texts = {std::string("Neo Map #2!")};
        save_keymap_from_vexilon(gui.host());
        ASSERT_TRUE(choose(gui.gm().gm_listbox(), "Galaga"));
        QApplication::processEvents();

        QWidget* quick = tab->quick_assign_frame();
        pick(quick, "quick_anim_list", "RAINBOW");
        pick(quick, "quick_map_list", "Neo Map #2!");
        auto* assign = quick->findChild<ModernButton*>("gm_ASSIGN");
        ASSERT_NE(assign, nullptr);
        QTest::mouseClick(assign, Qt::LeftButton, {}, assign->rect().center());
        // The status once the write, made on the save worker, is taken in.
        EXPECT_TRUE(vx::testing::spin_until(
            [&] { return tab->gm_field("preview_status") == "Assigned: GAME_START -> RAINBOW (Neo Map #2!)"; }))
            << tab->gm_field("preview_status");
    }
    delete window;
    QApplication::processEvents();
    unsetenv("LUMORA_PORT");
    // COLORS is shared by the whole process, so the built-in set is put back for tests that run
    // later.
    COLORS = builtin_colors();

    // Read only after the GUI is gone, so the file alone has to carry the binding.
    const json db = json::parse(vt::read_text(root.path() / "data" / "games" / "VX_GameData_V3.json"));
    EXPECT_EQ(db["galaga"]["profile"],
              json::parse(R"({"events": {"GAME_START": {"animation": "RAINBOW", "button_map": "Neo Map #2!"}},
                              "fx_on_start": "RAINBOW"})"));

    // A second listener, so requests made by the GUI cannot be taken for those of the dispatcher.
    vt::FakeListener service;
    const auto r = vt::run({cuevane.string(), "galaga", "--event", "GAME_START", "--port", std::to_string(service.port())},
                           vt::clean_env(), 20s, root.path());
    EXPECT_EQ(r.exit_code, 0);
    // The listener records a connection on its own thread, which may come
    // after the dispatcher has ended.
    const std::string animation_request = R"({"command": "ANIMATION", "type": "RAINBOW"})";
    std::string bytes;
    for (const auto until = std::chrono::steady_clock::now() + 20s;;) {
        // connections() gives the whole list each time, so the text is rebuilt on every pass;
        // appending would repeat earlier bytes. After 20 seconds the loop gives up and the ASSERTs
        // below print what did arrive.
        bytes.clear();
        for (const auto& c : service.connections()) bytes += c.bytes;
        if (bytes.find(animation_request) != std::string::npos || std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(10ms);
    }
    const auto state = bytes.find("STATE_UPDATE");
    const auto animation = bytes.find(animation_request);
    ASSERT_NE(state, std::string::npos) << bytes;
    ASSERT_NE(animation, std::string::npos) << bytes;
    // The bytes are joined in the order of the connections list, so the smaller offset means that
    // the state was listed before the animation.
    EXPECT_LT(state, animation);
    EXPECT_NE(bytes.find("\"GAME\""), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("0,0,255"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace vx::app
