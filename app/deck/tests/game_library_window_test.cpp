// The game library in the real main window, in a temporary root with a
// small database and the external game files switched on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include "ArcadeGUI_V2.hpp"
#include "DeckTab.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "fake_listener.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

// Follows one start from files on disk to the selected game: the database and both external files
// are read, merged into one list, and the first title is loaded into the details and the LED
// state.
TEST(GameLibraryWindow, StartUpLoadsTheDatabaseAndTheExternalFilesAndSelectsTheFirstTitle) {
    testing::TempDir root;
    testing::FakeListener listener;
    override_app_root_for_tests(root.path());
    // Set before the session is created, so that the service client finds the listener's port when
    // it starts.
    setenv("LUMORA_PORT", std::to_string(listener.port()).c_str(), 1);
    const auto data = root.path() / "data";
    // SF2 and sf2 differ only in case. Both are loaded as records, but they share one row in the
    // list, which takes the title "Street Fighter II".
    testing::write_text(data / "games" / "VX_GameData_V3.json", R"({
        "SF2": {"catalog_override": {"title": "Street Fighter II"}, "controls": {"P1_A": "0,0,255"}},
        "sf2": {"catalog_override": {"title": "Lower Copy"}},
        "aaa": {"override_enabled": false, "catalog_base": {"title": "Alpha"},
                "catalog_override": {"title": "Alpha Remix"}, "profile": {"controller_mode": "FIGHT_STICK"}}
    })");
    // Begins with a UTF-8 byte order mark and mixes upper and lower case in section and input
    // names; the reader has to cope with both.
    testing::write_text(data / "ext" / "Colors.ini", "\xEF\xBB\xBF[SF2]\np1_button3 = #00FF00\n[mk]\nMENU=#FFFFFF\n");
    testing::write_text(data / "ext" / "controls.xml",
                        "<dat><game romname=\"mk\" gamename=\"Mortal Kombat\"/>"
                        "<game romname=\"sf2\" gamename=\"SF2 External\"/></dat>");
    testing::write_text(data / "config" / "vx_settings.json",
                        json{{"skip_splash", true},
                             {"auto_launch_lumora", false},
                             {"external_game_files_enabled", true},
                             {"external_game_files_include_in_library", true},
                             {"external_colors_ini_path", (data / "ext" / "Colors.ini").string()},
                             {"external_controls_xml_path", (data / "ext" / "controls.xml").string()}}
                            .dump());

    // Declared outside the block below, so it outlives the window object that holds a pointer to
    // it.
    ScriptedDialogs dialogs;
    auto* window = new QWidget();
    {
        // The session comes before the GUI that refers to it, and the block ends both before the
        // widget is deleted.
        AppSession session(default_modules(), Components{});
        ArcadeGUI_V2 gui(window, session);
        gui.set_dialogs(&dialogs);
        QApplication::processEvents();
        ASSERT_TRUE(gui.initialized());
        const AppState& s = gui.session().model();
        EXPECT_EQ(s.deck.external_game_files["status"], "Colors.ini: 2 games | controls.xml: 2 games");
        // Counts the raw records aaa, SF2 and sf2. The three rows below are different ones: mk
        // comes from the external files, and the two spellings have merged.
        EXPECT_EQ(s.games.db().size(), 3u);

        std::vector<std::string> keys;
        for (const auto& r : s.games.rows.rows()) keys.push_back(r.get("ROM Key") + "=" + r.get("Game Name"));
        // The database title wins over "SF2 External" from controls.xml, while mk has only its
        // external title.
        EXPECT_EQ(keys, (std::vector<std::string>{"aaa=Alpha Remix", "mk=Mortal Kombat", "sf2=Street Fighter II"}));

        auto* tab = dynamic_cast<DeckTab*>(gui.tab("main"));
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(tab->game_list);
        EXPECT_EQ(lines_of(tab->game_list).size(), 3);
        // The list uses the override title, whereas the details below show the base title, because
        // this record's override is off.
        EXPECT_EQ(highlighted(tab->game_list), "Alpha Remix");
        EXPECT_EQ(tab->game_detail_labels.at("catalog_title")->text(), "Alpha");
        EXPECT_EQ(tab->game_detail_labels.at("profile_status")->text(), "OVERRIDE (OFF)");
        EXPECT_EQ(tab->player_mode_labels.at("P1")->text(), "MODE: UNKNOWN");
        EXPECT_EQ(s.games.selected_rom(), "aaa");

        choose_row(tab->game_list, 2);
        EXPECT_EQ(tab->game_detail_labels.at("profile_rom")->text(), "sf2");
        // The game has colours in the database as well, but those from Colors.ini are the ones
        // used.
        EXPECT_EQ(tab->game_detail_labels.at("profile_colors")->text(), "External (Colors.ini)");
        // p1_button3 in the file belongs to the LED P1_C, and 00FF00 is 0, 255, 0.
        EXPECT_EQ(s.deck.led_state["P1_C"]["primary"], json::array({0, 255, 0}));
        EXPECT_EQ(s.games.selected_rom(), "sf2");
    }
    // Possible only now that the GUI and its session are gone, since the GUI was built on this
    // widget.
    delete window;
    QApplication::processEvents();
    unsetenv("LUMORA_PORT");
    // COLORS and the environment belong to the whole process, so both are put back for the tests
    // that follow.
    COLORS = builtin_colors();
}

}  // namespace
}  // namespace vx::app
