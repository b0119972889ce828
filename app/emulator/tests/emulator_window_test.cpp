// The EMULATOR tab in the real main window, in a temporary root: a game
// chosen in another tab moves the tab's game list to it and loads it on the
// virtual deck as a still preview, with the effects engine held still.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "EmulatorApp.hpp"
#include "EmulatorTab.hpp"
#include "game_transfer.hpp"
#include "ScriptedDialogs.hpp"
#include "VirtualLED.hpp"
#include "app_modules.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"
#include "vx_theme.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
namespace vt = vx::testing;

// The real EMULATOR tab, counting the previews it puts on its virtual deck.
class CountingEmulatorTab : public EmulatorTab {
public:
    using EmulatorTab::EmulatorTab;
    void _vyra_preview_from_rom(const std::string& rom) override {
        previews.push_back(rom);
        EmulatorTab::_vyra_preview_from_rom(rom);
    }
    void _vyra_preview_from_rom(const std::string& rom, const json& controls) override {
        previews.push_back(rom);
        EmulatorTab::_vyra_preview_from_rom(rom, controls);
    }
    std::vector<std::string> previews;
};

class EmulatorWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        // Nothing listens on the service's port: the client stays disconnected.
        setenv("LUMORA_PORT", std::to_string(held_.port()).c_str(), 1);
        fs::create_directories(root_ / "assets");
        for (const char* f : {"Consol.png", "layout.json"})
            fs::copy_file(vt::build_root() / "assets" / f, root_ / "assets" / f);
        fs::create_directories(root_ / "data" / "games");
        vt::write_text(root_ / "data" / "games" / "VX_GameData_V3.json",
                       R"({"mk": {"profile": {}}, "sf2": {"profile": {"lighting_policy": "FORCE"}}})");
    }
    // The window with the counting EMULATOR tab and its virtual deck.
    void open_with_counting_tab(CountingEmulatorTab*& tab) {
        AppModules modules = default_modules();
        modules.find("vyra")->factory = [](TabHost& h) { return std::make_unique<CountingEmulatorTab>(h); };
        open_window(std::move(modules));
        ASSERT_TRUE(gui_->build_errors().empty());
        tab = dynamic_cast<CountingEmulatorTab*>(gui_->tab("vyra"));
        ASSERT_NE(tab, nullptr);
        ASSERT_TRUE(tab->has_virtual_deck());
    }

    vt::ClosedTcpPort held_;
};

TEST_F(EmulatorWindow, AGameChosenInTheGameManagerIsLoadedOnTheDeckAsAStillPreview) {
    open_window();
    ASSERT_TRUE(gui_->initialized());
    EXPECT_TRUE(gui_->build_errors().empty());
    auto* tab = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->has_virtual_deck());
    EXPECT_EQ(&gui_->vyra(), static_cast<EmulatorServices*>(tab));

    // Two choices in a row, so the start-up's own selection cannot pass for one.
    gui_->session().select_game("mk", "gm");
    EXPECT_EQ(tab->vyra_last_rom(), "mk");
    gui_->session().model().modes.vyra_static_preview_lock = false;
    gui_->session().select_game("SF2", "gm");
    EXPECT_EQ(tab->vyra_last_rom(), "sf2");
    ASSERT_EQ(highlighted(tab->vyra_listbox()), "sf2");
    EXPECT_EQ(tab->vyra_game_meta()->text().toStdString(),
              "ROM: sf2 | Controller: ARCADE_PANEL | Policy: FORCE | Default FX: NONE | Events: NONE");
    // A still preview: the engine stays still until APPLY FX, APPLY ANIM or a sequence.
    EXPECT_TRUE(gui_->session().model().modes.vyra_static_preview_lock);
    // A game without stored colours shows the admin defaults on the deck.
    ASSERT_NE(tab->vyra_emulator()->led("REWIND"), nullptr);
    EXPECT_EQ(tab->vyra_emulator()->led("REWIND")->colour(), "#ff0000");
    EXPECT_EQ(tab->vyra_emulator()->led("P2_START")->colour(), "#00ff00");
}

// The status strip's 500 ms pass mirrors the deck on the virtual deck while
// the deck is on screen: with no LED mode, no still-preview lock and the
// effects engine off, nothing else repaints it. A deck off screen is brought
// up to date the moment its tab shows.
TEST_F(EmulatorWindow, TheStatusPassMirrorsTheDeckOnTheVirtualDeck) {
    write_settings(R"({"skip_splash": true, "auto_launch_lumora": false, "effects_enabled": false})");
    open_window();
    auto* tab = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->has_virtual_deck());
    window_->show();
    AppState& s = gui_->session().model();
    s.modes.vyra_static_preview_lock = false;
    QTabWidget* notebook = gui_->notebook();
    notebook->setCurrentIndex(notebook->indexOf(gui_->tab_page("main")));
    s.deck.led_state["P1_A"]["primary"] = json::array({1, 2, 3});
    const auto shown = [&] { return tab->vyra_emulator()->led("P1_A")->colour().value_or(""); };
    notebook->setCurrentIndex(notebook->indexOf(gui_->tab_page("vyra")));
    ASSERT_TRUE(tab->virtual_deck_on_screen());
    EXPECT_EQ(shown(), "#010203");

    s.deck.led_state["P1_A"]["primary"] = json::array({4, 5, 6});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (shown() != "#040506" && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shown(), "#040506");
}

// A map written while the window runs is offered on the EMULATOR tab once a
// tab announces changed libraries (the window reads the map folders before
// the tab refills its list); loaded there, it reaches the virtual deck through
// the LED loop's mirror at once. The VEXILON tab is on screen, so no status
// pass repaints the deck meanwhile.
TEST_F(EmulatorWindow, AMapSavedWhileRunningIsOfferedAndShowsOnTheVirtualDeckAtOnce) {
    open_window();
    auto* tab = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->has_virtual_deck());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.data()));
    gui_->select_tab("main");
    ASSERT_FALSE(tab->virtual_deck_on_screen());
    QListWidget* maps = tab->vyra_map_listbox();
    ASSERT_TRUE(maps->findItems("Neo", Qt::MatchExactly).empty());

    vt::write_text(keymap_dir() / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "1,2,3"}})");
    Q_EMIT gui_->session().events().libraries_changed("gm_save");
    const QList<QListWidgetItem*> neo = maps->findItems("Neo", Qt::MatchExactly);
    ASSERT_EQ(neo.size(), 1);

    const auto shown = [&] { return tab->vyra_emulator()->led("P1_A")->colour().value_or(""); };
    ASSERT_NE(shown(), "#010203");
    maps->setCurrentItem(neo.front());
    tab->_vyra_apply_button_map_selection();
    EXPECT_EQ(shown(), "#010203");
}


// One click in the GAME MANAGER list puts the game on the virtual deck once,
// though the EMULATOR list follows the selection and runs its own handler.
TEST_F(EmulatorWindow, OneGameManagerClickPreviewsTheGameOnceOnTheDeck) {
    CountingEmulatorTab* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_with_counting_tab(tab));
    GameListView* gm_list = gui_->gm().gm_listbox();
    ASSERT_NE(gm_list, nullptr);
    gui_->select_tab("gm");
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.data()));
    const int row = gm_list->filter().row_of_text("sf2");
    ASSERT_GE(row, 0);
    tab->previews.clear();
    QTest::mouseClick(gm_list->viewport(), Qt::LeftButton, {}, gm_list->visualRect(gm_list->filter().index(row, 0)).center());
    EXPECT_EQ(tab->previews, std::vector<std::string>{"sf2"});
    EXPECT_EQ(tab->vyra_emulator()->current_rom(), std::optional<std::string>("sf2"));
    EXPECT_EQ(highlighted(tab->vyra_listbox()), "sf2");
}

// A pick is shown as it was announced: its record on the game line and in
// the event assignments, its colours on the deck, though the catalogue in
// memory holds another record for the game.
TEST_F(EmulatorWindow, APickShowsTheRecordAndColoursItCarries) {
    CountingEmulatorTab* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_with_counting_tab(tab));
    const json carried = {{"profile",
                           {{"controller_mode", "FIGHT_STICK"},
                            {"lighting_policy", "CARRIED"},
                            {"events", {{"GAME_START", {{"animation", "RAINBOW"}}}}}}}};
    tab->previews.clear();
    Q_EMIT gui_->session().events().game_selected("sf2", "gm", carried, json{{"P1_A", "#123456"}});
    EXPECT_EQ(tab->previews, std::vector<std::string>{"sf2"});
    EXPECT_EQ(highlighted(tab->vyra_listbox()), "sf2");
    EXPECT_EQ(tab->vyra_game_meta()->text().toStdString(),
              "ROM: sf2 | Controller: FIGHT_STICK | Policy: CARRIED | Default FX: NONE | Events: GAME_START:RAINBOW (Current Deck)");
    QListWidget* events = tab->vyra_event_assign_listbox();
    ASSERT_EQ(events->count(), 1);
    EXPECT_NE(events->item(0)->text().indexOf("RAINBOW"), -1) << events->item(0)->text().toStdString();
    EXPECT_EQ(tab->vyra_emulator()->led("P1_A")->colour(), "#123456");

    // Listed without a record: the listed key, no profile, the admin colours only.
    Q_EMIT gui_->session().events().game_selected("mk", "gm", nullptr, json::object());
    EXPECT_EQ(tab->vyra_game_meta()->text().toStdString(),
              "ROM: mk | Controller: ARCADE_PANEL | Policy: AUTO | Default FX: NONE | Events: NONE");
    EXPECT_EQ(tab->vyra_emulator()->led("P1_A")->colour(), std::nullopt);
    EXPECT_EQ(tab->vyra_emulator()->led("REWIND")->colour(), "#ff0000");
}

// A profile applied outside the EMULATOR tab (the GAME MANAGER's apply, the
// EMULATOR's own APPLY) reaches its deck as an announced still preview.
TEST_F(EmulatorWindow, AProfileAppliedElsewhereShowsOnTheDeck) {
    CountingEmulatorTab* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(open_with_counting_tab(tab));
    tab->previews.clear();
    apply_game_profile(gui_->host(), " SF2 ", "start");
    EXPECT_EQ(tab->previews, std::vector<std::string>{"sf2"});
    EXPECT_EQ(tab->vyra_emulator()->current_rom(), std::optional<std::string>("sf2"));
    EXPECT_TRUE(gui_->session().model().modes.vyra_static_preview_lock);
}

}  // namespace
}  // namespace vx::app
