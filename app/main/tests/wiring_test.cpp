// The main window's wiring of the tabs in the real window: one selection
// carried to every game list, the delayed FX refresh, the tools rows, the tab
// help and the tab-change work.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <set>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabBar>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "ArcadeGUI_V2.hpp"
#include "ControllerConfigTab.hpp"
#include "DeckTab.hpp"
#include "EmulatorApp.hpp"
#include "EmulatorTab.hpp"
#include "VirtualLED.hpp"
#include "GameManagerTab.hpp"
#include "ModernButton.hpp"
#include "ScriptedDialogs.hpp"
#include "VexilonFxRow.hpp"
#include "app_modules.hpp"
#include "banner_strip.hpp"
#include "tab_help_tips.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "fake_listener.hpp"
#include "external_game_files.hpp"
#include "game_db_save.hpp"
#include "game_library.hpp"
#include "game_selection.hpp"
#include "led_loop.hpp"
#include "live_lumora.hpp"
#include "reference_libraries.hpp"
#include "vx/json_io.hpp"
#include "gui_answer.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"
#include "game_list_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

class FakeVyraTab : public AppTab, public NullEmulatorServices {
public:
    using AppTab::AppTab;
    // As the real tab: it shows every game picked, and announces nothing.
    void build(QWidget* frame) override {
        AppTab::build(frame);
        QObject::connect(&host_.events(), &AppEvents::game_selected, frame,
                         [this](const std::string& rom, const std::string&, const json&, const json& controls) {
                             if (rom.empty()) return;
                             asked.push_back(rom);
                             carried.push_back(controls);
                             _vyra_preview_from_rom(rom);
                         });
    }
    bool has_virtual_deck() const override { return true; }
    void _vyra_preview_from_rom(const std::string& rom) override { previews.push_back(rom); }
    std::vector<std::string> asked, previews;
    std::vector<json> carried;
};

class Wiring : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        // Nothing listens on the service's port.
        setenv("LUMORA_PORT", std::to_string(testing::free_tcp_port()).c_str(), 1);
        write_settings(R"({"skip_splash": true})");
    }
    // The EMULATOR tab stands in as a fake: its designer's own start-up
    // boxes are not what these tests look at.
    static AppModules modules_with_fake_vyra() {
        AppModules m = default_modules();
        m.find("vyra")->factory = [](TabHost& h) { return std::make_unique<FakeVyraTab>(h); };
        return m;
    }
    void start(AppModules modules = modules_with_fake_vyra()) {
        open_window(std::move(modules));
        ASSERT_TRUE(gui_->initialized());
    }
    // SAVE DB, its write on the session's worker waited for: whether it
    // wrote without an error.
    bool save_db() {
        const std::size_t errors = dialogs_.count("Error");
        _save_game_db(gui_->host());
        AppState& s = gui_->session().model();
        return vx::testing::spin_until([&] { return s.saves->waiting() == 0 && !s.games.writing(); }) &&
               dialogs_.count("Error") == errors;
    }
    // The real VEXILON and GAME MANAGER tabs on a database of two games,
    // one of them under a mixed-case key.
    void start_with_two_games(const std::string& db = R"({"SF2": {"vendor": "x", "metadata": {"title": "Street Fighter II"}},)"
                                                      R"( "mk": {"metadata": {"title": "Mortal Kombat"}}})") {
        write_text(root_ / "data" / "games" / "VX_GameData_V3.json", db);
        start();
        deck_ = dynamic_cast<DeckTab*>(gui_->tab("main"));
        gm_ = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
        vyra_ = dynamic_cast<FakeVyraTab*>(gui_->tab("vyra"));
        ASSERT_TRUE(deck_ && gm_ && vyra_);
        vyra_->asked.clear();
        QObject::connect(&gui_->session().events(), &AppEvents::game_selected, gui_->window(),
                         [this](const std::string& rom, const std::string& source, const json& record, const json&) {
                             heard_.push_back(rom + "@" + source);
                             records_.push_back(record);
                         });
    }
    std::vector<std::string> captions_of(QWidget* row) {
        std::vector<std::string> out;
        for (auto* b : row->findChildren<ModernButton*>()) out.push_back(b->text());
        return out;
    }
    void send_mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::NoButton) {
        QMouseEvent ev(type, QPointF(local), QPointF(w->mapToGlobal(local)), button,
                       button == Qt::NoButton ? Qt::MouseButtons() : Qt::MouseButtons(button), {});
        QApplication::sendEvent(w, &ev);
    }

    // The real three tabs on `db`, the EMULATOR tab's board picture beside them.
    void start_real_tabs(const std::string& db) {
        fs::create_directories(root_ / "assets");
        for (const char* f : {"Consol.png", "layout.json"})
            fs::copy_file(testing::build_root() / "assets" / f, root_ / "assets" / f, fs::copy_options::overwrite_existing);
        write_text(root_ / "data" / "games" / "VX_GameData_V3.json", db);
        start(default_modules());
        ASSERT_TRUE(gui_->build_errors().empty());
        deck_ = dynamic_cast<DeckTab*>(gui_->tab("main"));
        gm_ = dynamic_cast<GameManagerTab*>(gui_->tab("gm"));
        ASSERT_TRUE(deck_ && gm_);
        lists_ = {gui_->deck().game_listbox(), gui_->gm().gm_listbox(), gui_->vyra().vyra_listbox()};
        for (GameListView* l : lists_) ASSERT_NE(l, nullptr);
    }
    json led(const char* name, const char* field = "primary") { return gui_->session().model().deck.led_state[name][field]; }
    void click_row(GameListView* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->filter().index(row, 0)).center());
    }

    DeckTab* deck_ = nullptr;
    GameManagerTab* gm_ = nullptr;
    FakeVyraTab* vyra_ = nullptr;
    std::vector<std::string> heard_;
    std::vector<json> records_;
    std::vector<GameListView*> lists_;
};

// Two games under one title: whichever list the operator picks the second
// in, every view loads the second (details, editor, LED state), and every
// list highlights its row.
TEST_F(Wiring, TheSecondOfTwoGamesSharingATitleIsLoadedFromEachList) {
    start_real_tabs(R"({"aaa": {"vendor": "First", "metadata": {"title": "Pac-Man"},)"
                    R"( "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0"}},)"
                    R"( "bbb": {"vendor": "Second", "metadata": {"title": "Pac-Man"},)"
                    R"( "controls": {"P1_A": "0,255,0|0,0,0|0,0,0|0,0,0"}},)"
                    R"( "zaxxon": {"metadata": {"title": "Zaxxon"}}})");
    const char* names[] = {"VEXILON", "GAME MANAGER", "EMULATOR"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        GameListView* list = lists_[static_cast<size_t>(i)];
        ASSERT_TRUE(choose(list, "Zaxxon"));
        ASSERT_EQ(gui_->session().model().games.selected_rom(), "zaxxon");
        const int second = list->filter().row_of_rom("bbb");
        ASSERT_GE(second, 0);
        ASSERT_NE(second, list->filter().row_of_rom("aaa"));
        choose_row(list, second);
        EXPECT_EQ(gui_->session().model().games.selected_rom(), "bbb");
        EXPECT_EQ(deck_->game_detail("profile_rom"), "bbb");
        EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>("bbb"));
        EXPECT_EQ(gm_->gm_field("vendor"), "Second");
        EXPECT_EQ(led("P1_A"), json::array({0, 255, 0}));
        for (GameListView* l : lists_) EXPECT_EQ(l->selected_rom(), "bbb") << l->objectName().toStdString();
    }
}

// NEW GAME empties the editor but leaves the game highlighted: a click on
// that row loads it again.
TEST_F(Wiring, AClickOnTheHighlightedRowAfterNewGameLoadsItAgain) {
    start_with_two_games();
    GameListView* gm_list = gm_->gm_listbox();
    gui_->select_tab("gm");
    gui_->window()->show();
    QApplication::processEvents();
    const int row = gm_list->filter().row_of_rom("sf2");
    ASSERT_GE(row, 0);
    click_row(gm_list, row);
    ASSERT_EQ(gm_->gm_field("vendor"), "x");
    gm_->gm_new_game();
    ASSERT_EQ(gm_->gm_field("vendor"), "");
    ASSERT_EQ(highlighted(gm_list), "Street Fighter II");
    vyra_->asked.clear();
    click_row(gm_list, row);
    EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>("SF2"));
    EXPECT_EQ(gm_->gm_field("vendor"), "x");
    EXPECT_EQ(vyra_->asked, std::vector<std::string>{"SF2"});
}

// A map loaded elsewhere changed the LED state; a search that picks the
// selected game again shows that game everywhere once more.
TEST_F(Wiring, PickingTheSelectedGameAgainRunsTheOtherHandlersAfterAMapWasLoaded) {
    start_with_two_games(
        R"({"sf2": {"metadata": {"title": "Street Fighter II"}, "controls": {"P1_A": "0,0,255|0,0,0|0,0,0|0,0,0"}},)"
        R"( "mk": {"metadata": {"title": "Mortal Kombat"}}})");
    ASSERT_TRUE(choose(gm_->gm_listbox(), "Street Fighter II"));
    ASSERT_EQ(led("P1_A"), json::array({0, 0, 255}));
    show_deck_preview(gui_->host(), json{{"P1_A", "255,128,0|0,0,0|0,0,0|0,0,0"}});
    ASSERT_EQ(led("P1_A"), json::array({255, 128, 0}));
    deck_->set_game_search("Mortal");
    vyra_->asked.clear();

    gm_->set_gm_search("str");
    EXPECT_EQ(vyra_->asked, std::vector<std::string>{"sf2"});
    EXPECT_EQ(deck_->game_search_text(), "");
    EXPECT_EQ(highlighted(deck_->game_list), "Street Fighter II");
    EXPECT_EQ(led("P1_A"), json::array({0, 0, 255}));
}

// One pick in any list loads the LED state once, whichever handlers follow.
TEST_F(Wiring, OnePickInAnyListLoadsTheLedStateOnce) {
    start_real_tabs(R"({"sf2": {"metadata": {"title": "Street Fighter II"}}, "mk": {"metadata": {"title": "Mortal Kombat"}}})");
    int loads = 0;
    QObject::connect(&gui_->session().events(), &AppEvents::led_state_changed, gui_->window(), [&] { ++loads; });
    for (GameListView* list : lists_) {
        // Start-up left the first title highlighted: each pick is another game.
        for (const char* title : {"Street Fighter II", "Mortal Kombat"}) {
            loads = 0;
            ASSERT_TRUE(choose(list, title));
            EXPECT_EQ(loads, 1) << list->objectName().toStdString() << " " << title;
        }
    }
}

// A save of one game of a large collection changes that game's row in each
// list; no list reads the catalogue again.
TEST_F(Wiring, ASaveOfOneGameAmongAHundredThousandChangesOneRow) {
    start_with_two_games();
    json db = json::object();
    for (int i = 0; i < 100000; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "g%06d", i);
        db[key] = {{"metadata", {{"title", std::string("Game ") + key}}}};
    }
    GameCatalogue& games = gui_->session().model().games;
    games.replace(std::move(db));
    ASSERT_TRUE(save_db());
    GameListView* lists[] = {deck_->game_list, gm_->gm_listbox()};
    ASSERT_EQ(lists[1]->filter().count(), 100000);
    ASSERT_TRUE(choose(lists[1], "Game g054321"));
    const GameListModel& model = lists[1]->filter().source();
    int resets = 0;
    std::vector<int> changed, shown_changed;
    QObject::connect(&model, &QAbstractItemModel::modelReset, gui_->window(), [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, gui_->window(),
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         for (int r = from.row(); r <= to.row(); ++r) changed.push_back(r);
                     });
    for (GameListView* l : lists) {
        QObject::connect(&l->filter(), &QAbstractItemModel::modelReset, gui_->window(), [&] { ++resets; });
        QObject::connect(&l->filter(), &QAbstractItemModel::dataChanged, gui_->window(),
                         [&](const QModelIndex& from) { shown_changed.push_back(from.row()); });
    }

    games.edit("g054321")["vendor"] = "Namco";
    ASSERT_TRUE(save_db());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(changed, std::vector<int>{54321});
    EXPECT_EQ(shown_changed, (std::vector<int>{54321, 54321}));
    EXPECT_EQ(games.rows.rows()[54321].get("Developer"), "Namco");
    EXPECT_EQ(lists[1]->selected_rom(), "g054321");
}

// EMULATOR LOAD MAP while the service is connected: the virtual deck shows
// the map the operator loaded, though the service's live colours differ,
// and keeps it through the LED loop's next mirror.
TEST_F(Wiring, EmulatorLoadMapShowsTheMapOnTheVirtualDeckWhileTheServiceIsConnected) {
    if (!testing::LiveLumora::built()) GTEST_SKIP() << "Lumora is not built";
    testing::LiveLumora lumora;
    ASSERT_TRUE(lumora.ready()) << lumora.output();
    setenv("LUMORA_PORT", std::to_string(lumora.port()).c_str(), 1);
    write_text(keymap_dir() / "orange.json", R"({"name": "Orange", "controls": {"P1_A": "255,128,0"}})");
    start_real_tabs(R"({"sf2": {"metadata": {"title": "Street Fighter II"}}})");
    ASSERT_TRUE(gui_->session().is_connected());
    auto* tab = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_TRUE(tab && tab->has_virtual_deck());
    gui_->window()->show();
    gui_->select_tab("vyra");
    QListWidget* maps = tab->vyra_map_listbox();
    const QList<QListWidgetItem*> orange = maps->findItems("Orange", Qt::MatchExactly);
    ASSERT_EQ(orange.size(), 1);
    maps->setCurrentItem(orange.front());
    tab->_vyra_apply_button_map_selection();
    const auto shown = [&] { return tab->vyra_emulator()->led("P1_A")->colour().value_or(""); };
    EXPECT_EQ(shown(), "#ff8000");
    gui_->session().led_loop()._sync_vyra_emulator();
    EXPECT_EQ(shown(), "#ff8000");
}

// SAVE CHANGES of a new game selects it everywhere: the service is lit as
// the cards show it (the admin buttons lit, the rest dark), not all dark.
TEST_F(Wiring, ANewGameSavedLightsTheServiceAsTheCardsShowIt) {
    if (!testing::LiveLumora::built()) GTEST_SKIP() << "Lumora is not built";
    testing::LiveLumora lumora;
    ASSERT_TRUE(lumora.ready()) << lumora.output();
    setenv("LUMORA_PORT", std::to_string(lumora.port()).c_str(), 1);
    start_real_tabs(R"({"sf2": {"metadata": {"title": "Street Fighter II"}}})");
    ASSERT_TRUE(gui_->session().is_connected());
    ASSERT_TRUE(gui_->vyra().has_virtual_deck());

    gm_->gm_new_game();
    gm_->set_gm_field("title", "Brand New");
    gm_->set_gm_field("rom_key", "brandnew");
    const std::size_t before = lumora.frame_count();
    gm_->gm_save_changes();
    ASSERT_TRUE(vx::testing::spin_until([&] { return dialogs_.count("Saved") == 1; }));
    ASSERT_EQ(gui_->session().model().games.selected_rom(), "brandnew");

    // The cards: each LED's first colour; the admin buttons are lit.
    std::vector<std::pair<std::size_t, json>> cards;
    for (const auto& [name, index] : gui_->session().model().service.cab->LEDS())
        cards.emplace_back(static_cast<std::size_t>(index), led(name.c_str()));
    EXPECT_NE(led("P1_START"), json::array({0, 0, 0}));
    EXPECT_NE(led("MENU"), json::array({0, 0, 0}));
    const auto as_cards = [&](const json& px) {
        if (!px.is_array()) return false;
        for (const auto& [pin, rgb] : cards)
            if (pin >= px.size() || px[pin] != rgb) return false;
        return true;
    };
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        const auto frames = lumora.frames();
        for (std::size_t i = before; i < frames.size() && !shown; ++i) shown = as_cards(frames[i].pixels);
    }
    EXPECT_TRUE(shown);
}

// A game deleted in the GAME MANAGER is in no view: no list highlights it,
// no details or editor show it, and the searches that found it are emptied.
TEST_F(Wiring, ADeletedGameIsShownByNoView) {
    start_real_tabs(R"({"sf2": {"metadata": {"title": "Street Fighter II"}}, "mk": {"vendor": "Midway", "metadata": {"title": "Mortal Kombat"}}})");
    deck_->set_game_search("Mortal");
    dynamic_cast<EmulatorTab&>(*gui_->tab("vyra")).set_vyra_search("Mortal");
    gm_->set_gm_search("Mortal");
    ASSERT_EQ(gui_->session().model().games.selected_rom(), "mk");
    ASSERT_EQ(deck_->game_detail("profile_rom"), "mk");
    dialogs_.yes_no = {true};
    gm_->gm_delete_game();
    ASSERT_TRUE(vx::testing::spin_until([&] { return dialogs_.count("Deleted") == 1; }));
    ASSERT_FALSE(gui_->session().model().games.db().contains("mk"));

    EXPECT_EQ(gui_->session().model().games.selected_rom(), "");
    for (GameListView* l : lists_) {
        EXPECT_EQ(l->selected_row(), -1) << l->objectName().toStdString();
        EXPECT_EQ(line_texts(l).size(), 1u) << l->objectName().toStdString();
    }
    EXPECT_EQ(deck_->game_search_text(), "");
    EXPECT_EQ(gui_->window()->findChild<QLineEdit*>("gm_search")->text(), "");
    auto* vyra = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(vyra, nullptr);
    EXPECT_EQ(vyra->vyra_search()->text(), "");
    EXPECT_EQ(deck_->game_detail("profile_rom"), EMPTY_DETAIL);
    EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>(""));
    EXPECT_EQ(gm_->gm_field("vendor"), "");
}

// One pick, in whichever list: the selection runs once and carries the
// game's record and colours; every list's handler, the picking list's
// included, shows it once and announces nothing.
TEST_F(Wiring, OnePickRunsEachListsHandlerOnceAndTheSelectionOnce) {
    start_with_two_games(R"({"SF2": {"vendor": "x", "metadata": {"title": "Street Fighter II"},)"
                         R"( "controls": {"P1_A": "0,0,255|0,0,0|0,0,0|0,0,0"}},)"
                         R"( "mk": {"vendor": "Midway", "metadata": {"title": "Mortal Kombat"}}})");
    int loads = 0;
    QObject::connect(&gui_->session().events(), &AppEvents::led_state_changed, gui_->window(), [&] { ++loads; });
    const struct {
        const char* source;
        std::function<void()> pick;
        const char *key, *vendor;
    } picks[] = {
        {"gm", [&] { ASSERT_TRUE(choose(gm_->gm_listbox(), "Street Fighter II")); }, "SF2", "x"},
        {"main", [&] { ASSERT_TRUE(choose(deck_->game_list, "Mortal Kombat")); }, "mk", "Midway"},
        // Known by its mixed-case database key: the title is found through the row key.
        {"vyra", [&] { gui_->session().select_game("sf2", "vyra"); }, "SF2", "x"},
        {"gm", [&] { gui_->session().select_game("mk", "gm"); }, "mk", "Midway"},
    };
    for (const auto& p : picks) {
        SCOPED_TRACE(std::string(p.source) + " " + p.key);
        heard_.clear();
        records_.clear();
        vyra_->asked.clear();
        vyra_->carried.clear();
        loads = 0;
        p.pick();
        EXPECT_EQ(heard_, std::vector<std::string>{std::string(p.key) + "@" + p.source});
        ASSERT_EQ(records_.size(), 1u);
        EXPECT_EQ(records_[0], gui_->session().model().games.db()[p.key]);
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(gui_->session().model().games.selected_rom(), p.key);
        EXPECT_EQ(deck_->game_detail("profile_rom"), p.key);
        EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>(p.key));
        EXPECT_EQ(gm_->gm_field("vendor"), p.vendor);
        EXPECT_EQ(vyra_->asked, std::vector<std::string>{p.key});
        ASSERT_EQ(vyra_->carried.size(), 1u);
        EXPECT_EQ(vyra_->carried[0], _effective_controls_for_rom(gui_->session().model(), to_lower(p.key)).first);
    }

    // The "fx" source has no list: all three select.
    heard_.clear();
    gui_->session().select_game(" mk ", "fx");
    EXPECT_EQ(highlighted(deck_->game_list), "Mortal Kombat");
    EXPECT_EQ(highlighted(gm_->gm_listbox()), "Mortal Kombat");
    EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>("mk"));
    EXPECT_EQ(vyra_->asked.back(), "mk");
    EXPECT_EQ(heard_, std::vector<std::string>{"mk@fx"});
}

// SAVE CHANGES of the selected game writes it and shows it again in the
// editor; it is no new pick: nothing is announced, the LED state stays.
TEST_F(Wiring, ASaveOfTheSelectedGameRunsNoPick) {
    start_with_two_games();
    ASSERT_TRUE(choose(gm_->gm_listbox(), "Street Fighter II"));
    heard_.clear();
    vyra_->asked.clear();
    int loads = 0;
    QObject::connect(&gui_->session().events(), &AppEvents::led_state_changed, gui_->window(), [&] { ++loads; });
    ASSERT_NE(gui_->session().libraries(), nullptr);
    const int index_builds = gui_->session().libraries()->index_builds();
    gm_->set_gm_field("vendor", "Capcom");
    gm_->gm_save_changes();
    ASSERT_TRUE(vx::testing::spin_until([&] { return dialogs_.count("Saved") == 1; }));
    EXPECT_EQ(gui_->session().libraries()->index_builds() - index_builds, 1) << "the workstation index once per save";
    const auto [record, key] = _db_entry(gui_->session().model().games.db(), "sf2");
    EXPECT_EQ(record.value("vendor", ""), "Capcom") << key << " " << record.dump();
    EXPECT_EQ(gm_->gm_field("vendor"), "Capcom");
    EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>(key));
    EXPECT_TRUE(heard_.empty()) << heard_.front();
    EXPECT_TRUE(vyra_->asked.empty());
    EXPECT_EQ(loads, 0);
}

// One click in the GAME MANAGER list: the game is on the virtual deck once
// (by the EMULATOR list, which follows it), though the VEXILON list's handler
// runs as well.
TEST_F(Wiring, OneGameManagerClickGivesOnePreview) {
    write_text(root_ / "data" / "games" / "VX_GameData_V3.json",
               R"({"sf2": {"metadata": {"title": "Street Fighter II"}}, "mk": {"metadata": {"title": "Mortal Kombat"}}})");
    start();
    auto* vyra = dynamic_cast<FakeVyraTab*>(gui_->tab("vyra"));
    ASSERT_NE(vyra, nullptr);
    GameListView* gm_list = gui_->gm().gm_listbox();
    GameListView* main_list = gui_->deck().game_listbox();
    ASSERT_TRUE(gm_list && main_list);
    gui_->select_tab("gm");
    gui_->window()->show();
    QApplication::processEvents();
    const int row = gm_list->filter().row_of_text("Street Fighter II");
    ASSERT_GE(row, 0);
    vyra->previews.clear();
    QTest::mouseClick(gm_list->viewport(), Qt::LeftButton, {}, gm_list->visualRect(gm_list->filter().index(row, 0)).center());
    EXPECT_EQ(vyra->previews, std::vector<std::string>{"sf2"});
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "sf2");
    EXPECT_EQ(highlighted(gm_list), "Street Fighter II");
    EXPECT_EQ(highlighted(main_list), "Street Fighter II");
}

// The external game files switched on in the CONTROLLER CONFIG tab: the
// game they add is in all three game lists, and each list keeps the game it
// had highlighted.
TEST_F(Wiring, AppliedExternalFilesShowTheGameInAllThreeListsAndEachKeepsItsSelection) {
    fs::create_directories(root_ / "assets");
    for (const char* f : {"Consol.png", "layout.json"})
        fs::copy_file(testing::build_root() / "assets" / f, root_ / "assets" / f, fs::copy_options::overwrite_existing);
    write_text(root_ / "data" / "games" / "VX_GameData_V3.json",
               R"({"sf2": {"metadata": {"title": "Street Fighter II"}}, "mk": {"metadata": {"title": "Mortal Kombat"}}})");
    write_text(root_ / "Colors.ini", "[dkong]\nP1_BUTTON1=Red\n");
    start(default_modules());
    ASSERT_TRUE(gui_->build_errors().empty());
    GameListView* lists[] = {gui_->deck().game_listbox(), gui_->gm().gm_listbox(), gui_->vyra().vyra_listbox()};
    for (GameListView* l : lists) ASSERT_NE(l, nullptr);
    gui_->session().select_game("mk", "gm");
    // The GAME MANAGER list is the source: it is picked there as the operator does.
    ASSERT_TRUE(choose(lists[1], "Mortal Kombat"));
    for (GameListView* l : lists) ASSERT_EQ(highlighted(l), "Mortal Kombat") << l->objectName().toStdString();

    auto* config = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    ASSERT_NE(config, nullptr);
    config->path_entry("external_colors_ini_path")->setText(QString::fromStdString((root_ / "Colors.ini").string()));
    config->check("external_game_files_include_in_library")->setChecked(true);
    config->check("external_game_files_enabled")->setChecked(true);

    for (GameListView* l : lists) {
        EXPECT_EQ(lines_of(l).count("dkong"), 1) << l->objectName().toStdString();
        EXPECT_EQ(highlighted(l), "Mortal Kombat") << l->objectName().toStdString();
    }
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "mk");
}

// A game written to the database by the catalogue (as the self-test, the
// standalone game manager and every tab write it) is in all three lists
// without a refill by hand; neither that write nor a settings save moves any
// list's highlight or runs a list's handler.
TEST_F(Wiring, ADatabaseWriteAndASettingsSaveKeepEachListsOwnHighlight) {
    fs::create_directories(root_ / "assets");
    for (const char* f : {"Consol.png", "layout.json"})
        fs::copy_file(testing::build_root() / "assets" / f, root_ / "assets" / f, fs::copy_options::overwrite_existing);
    write_text(root_ / "data" / "games" / "VX_GameData_V3.json",
               R"({"sf2": {"metadata": {"title": "Street Fighter II"}}, "mk": {"metadata": {"title": "Mortal Kombat"}},)"
               R"( "pacman": {"metadata": {"title": "Pac-Man"}}})");
    start(default_modules());
    ASSERT_TRUE(gui_->build_errors().empty());
    GameListView* main_list = gui_->deck().game_listbox();
    GameListView* gm_list = gui_->gm().gm_listbox();
    GameListView* vyra_list = gui_->vyra().vyra_listbox();
    ASSERT_TRUE(main_list && gm_list && vyra_list);
    // Each list on a game of its own: the VEXILON list on the last one picked.
    ASSERT_TRUE(choose(gm_list, "Mortal Kombat"));
    ASSERT_TRUE(choose(vyra_list, "Pac-Man"));
    ASSERT_TRUE(choose(main_list, "Street Fighter II"));
    vyra_list->select_row(vyra_list->filter().row_of_text("Pac-Man"));
    gm_list->select_row(gm_list->filter().row_of_text("Mortal Kombat"));
    int handled = 0;
    QObject::connect(&gui_->session().events(), &AppEvents::game_selected, gui_->window(),
                     [&](const std::string&, const std::string&) { ++handled; });
    const auto highlights = [&] {
        return std::vector<std::string>{highlighted(main_list), highlighted(gm_list), highlighted(vyra_list)};
    };
    const std::vector<std::string> before{"Street Fighter II", "Mortal Kombat", "Pac-Man"};
    ASSERT_EQ(highlights(), before);

    gui_->session().model().games.put("dkong", json::parse(R"({"metadata": {"title": "Donkey Kong"}})"));
    ASSERT_TRUE(save_db());
    for (GameListView* l : {main_list, gm_list, vyra_list})
        EXPECT_EQ(lines_of(l).count("Donkey Kong"), 1) << l->objectName().toStdString();
    EXPECT_EQ(highlights(), before);
    EXPECT_EQ(gui_->window()->findChild<QLabel*>("gm_count_var")->text().toStdString(),
              "DB: 4 (VX_GameData_V3.json)  |  Library: 4  |  Showing: 4");

    gui_->controller()._save_app_settings();
    EXPECT_EQ(highlights(), before);
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "sf2");
    EXPECT_EQ(handled, 0);
}

// A write of a few games brings their rows up to date where they are, as a
// whole rebuild would make them; a game added or removed rebuilds every row.
// The lists hear of each write.
TEST_F(Wiring, AWriteOfAGameUpdatesItsRowInPlaceAndAGameRemovedRebuildsTheRows) {
    start_with_two_games();
    GameListView* gm_list = gui_->gm().gm_listbox();
    ASSERT_TRUE(gm_list);
    int lists_told = 0;
    std::vector<std::vector<std::string>> written;
    QObject::connect(&gui_->session().events(), &AppEvents::game_list_changed, gui_->window(), [&] { ++lists_told; });
    QObject::connect(&gui_->session().events(), &AppEvents::game_db_changed, gui_->window(),
                     [&](const std::vector<std::string>& keys) { written.push_back(keys); });
    GameCatalogue& games = gui_->session().model().games;

    // Under its mixed-case key, as a whole rebuild finds it.
    games.edit("SF2")["metadata"]["title"] = "Super Street Fighter II";
    games.edit("SF2")["vendor"] = "Capcom";
    ASSERT_TRUE(save_db());
    EXPECT_EQ(lines_of(gm_list).count("Super Street Fighter II"), 1);
    EXPECT_EQ(lines_of(gm_list).count("Street Fighter II"), 0);
    const std::vector<CatalogRow> in_place = games.rows.rows();
    _upsert_catalog_row(gui_->session().model());
    ASSERT_EQ(in_place.size(), games.rows.rows().size());
    for (std::size_t i = 0; i < in_place.size(); ++i) EXPECT_EQ(in_place[i].cells, games.rows.rows()[i].cells);
    EXPECT_EQ(games.rows.find_by_rom("sf2")->get("Developer"), "Capcom");

    games.erase("mk");
    ASSERT_TRUE(save_db());
    EXPECT_EQ(lines_of(gm_list).count("Mortal Kombat"), 0);
    EXPECT_EQ(games.rows.rows().size(), 1u);
    EXPECT_EQ(lists_told, 2);
    EXPECT_EQ(written, (std::vector<std::vector<std::string>>{{"SF2"}, {"mk"}}));
}

// A save that merged another program's games, a LOAD DB and a settings
// save announce the rows that went, came or changed: no list is reset, each
// keeps its highlighted game and its place, and the count line follows.
TEST_F(Wiring, AMergedSaveALoadAndASettingsSaveAnnounceRowsAndKeepEachListsPlace) {
    const fs::path file = root_ / "data" / "games" / "VX_GameData_V3.json";
    json db = json::object();
    const auto rom = [](int i) { return "g" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
    for (int i = 0; i < 60; ++i) db[rom(i)] = {{"metadata", {{"title", "Game " + rom(i)}}}};
    write_text(file, db.dump(4));
    start();
    GameListView* gm_list = gui_->gm().gm_listbox();
    ASSERT_TRUE(gm_list);
    // A list the operator scrolled: shown, a few rows high.
    GameListView shown(GameListModel::of(gui_->session().model(), gui_->session().events()), GameListFilter::Shows::titles, nullptr);
    shown.resize(300, 120);
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    shown.select_row(shown.filter().row_of_text("Game g30"));
    shown.verticalScrollBar()->setValue(shown.verticalScrollBar()->value() - 2);
    const int scrolled = shown.verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);
    ASSERT_TRUE(choose(gm_list, "Game g20"));
    int resets = 0, inserted = 0, removed = 0;
    for (QAbstractItemModel* m : {static_cast<QAbstractItemModel*>(&shown.filter()),
                                  static_cast<QAbstractItemModel*>(&gm_list->filter())}) {
        QObject::connect(m, &QAbstractItemModel::modelReset, &shown, [&] { ++resets; });
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &shown, [&] { ++inserted; });
        QObject::connect(m, &QAbstractItemModel::rowsRemoved, &shown, [&] { ++removed; });
    }
    const auto count_line = [&] { return gui_->window()->findChild<QLabel*>("gm_count_var")->text().toStdString(); };

    // Another program adds a game below the view and removes one; this one
    // then saves a game of its own, which merges them.
    db["g45b"] = {{"metadata", {{"title", "Game g45b"}}}};
    db.erase("g50");
    write_text(file, db.dump(4));
    gui_->session().model().games.put("zz", json::parse(R"({"metadata": {"title": "Zed"}})"));
    ASSERT_TRUE(save_db());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 4) << "g45b and zz in both lists";
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(lines_of(&shown).count("Game g45b"), 1);
    EXPECT_EQ(lines_of(&shown).count("Game g50"), 0);
    EXPECT_EQ(highlighted(&shown), "Game g30");
    EXPECT_EQ(highlighted(gm_list), "Game g20");
    EXPECT_EQ(shown.verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(count_line(), "DB: 61 (VX_GameData_V3.json)  |  Library: 61  |  Showing: 61");

    // LOAD DB of a file another program changed: its new game comes in as
    // a row.
    db["g05b"] = {{"metadata", {{"title", "Game g05b"}}}};
    write_text(file, db.dump(4));
    inserted = removed = 0;
    dynamic_cast<GameManagerTab&>(*gui_->tab("gm")).gm_reload_db();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(removed, 2) << "the other program's file has no zz";
    EXPECT_EQ(highlighted(&shown), "Game g30");
    EXPECT_EQ(count_line(), "DB: 61 (VX_GameData_V3.json)  |  Library: 61  |  Showing: 61");

    gui_->controller()._save_app_settings();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(highlighted(&shown), "Game g30");
}

TEST_F(Wiring, AGameHiddenByASearchIsSelectedOnceTheSearchIsEmptied) {
    start_with_two_games();
    deck_->set_game_search("Mortal");
    ASSERT_EQ(line_texts(deck_->game_list), std::vector<std::string>{"Mortal Kombat"});
    gui_->session().select_game("sf2", "vyra");
    EXPECT_EQ(deck_->game_search_text(), "");
    EXPECT_EQ(line_texts(deck_->game_list), (std::vector<std::string>{"Mortal Kombat", "Street Fighter II"}));
    EXPECT_EQ(highlighted(deck_->game_list), "Street Fighter II");
    EXPECT_EQ(deck_->game_detail("profile_rom"), "SF2");

    // Listed nowhere even without a search: the search emptied, nothing
    // highlighted, no handler.
    gm_->set_gm_search("Mortal");
    ASSERT_EQ(highlighted(gm_->gm_listbox()), "Mortal Kombat");
    gui_->session().select_game("dkong", "vyra");
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "dkong");
    EXPECT_EQ(gui_->window()->findChild<QLineEdit*>("gm_search")->text(), "");
    EXPECT_EQ(highlighted(gm_->gm_listbox()), "");
    EXPECT_EQ(gm_->gm_selected_rom(), std::optional<std::string>("mk"));
}

TEST_F(Wiring, ABlankKeyLeavesTheSelectionAlone) {
    start_with_two_games();
    gui_->session().select_game("mk", "main");
    for (const char* blank : {"", "   "}) gui_->session().select_game(blank, "gm");
    EXPECT_EQ(gui_->session().model().games.selected_rom(), "mk");
    EXPECT_EQ(vyra_->asked, std::vector<std::string>{"mk"});
}

// The row a selection elsewhere highlights in a title list: the game's title
// found through its row key ignoring case (rows without a title skipped),
// else the key itself.
TEST_F(Wiring, ATitleListFindsAGameByTheTitleOfItsRowKeyIgnoringCase) {
    start();
    std::vector<CatalogRow> rows(4);
    rows[0].set("ROM Key", "sf2");
    rows[1].set("ROM Key", "SF2");
    rows[1].set("Game Name", "Street Fighter II");
    rows[2].set("Game Name", "Pac Man");  // its key comes from the title
    rows[3].set("ROM Key", "zz");
    rows[3].set("Game Name", "dk");
    gui_->session().model().games.rows.assign(rows);
    Q_EMIT gui_->session().events().game_list_changed();
    const GameListFilter& titles = gui_->deck().game_listbox()->filter();
    const auto shown = [&](const std::string& rom) {
        const int row = titles.row_for_game(rom);
        return row < 0 ? std::string() : titles.text(row).toStdString();
    };
    EXPECT_EQ(shown(" Sf2 "), "Street Fighter II");
    EXPECT_EQ(shown("pacman"), "Pac Man");
    EXPECT_EQ(shown("dk"), "dk");  // no row has the key: a title equal to it
    EXPECT_EQ(shown(""), "");
    EXPECT_EQ(shown("galaga"), "");
}

TEST_F(Wiring, ThreeFxEditorOpeningsWithin100MsGiveOneRefresh120MsAfterTheLast) {
    start();
    QTabWidget* nb = gui_->notebook();
    int refreshes = 0, reference = 0;
    QElapsedTimer since_last;
    qint64 at = -1;
    QObject::connect(&gui_->session().events(), &AppEvents::fx_data_views_changed, [&] {
        ++refreshes;
        at = since_last.elapsed();
    });
    QObject::connect(&gui_->session().events(), &AppEvents::libraries_changed, [&](const std::string&) { ++reference; });
    const int fx = nb->indexOf(gui_->tab_page("fx_editor"));
    // The clock starts before each opening: the refresh is scheduled inside it.
    for (int i = 0; i < 3; ++i) {
        since_last.start();
        nb->setCurrentIndex(fx);
        nb->setCurrentIndex(0);
    }
    // Each tab change refreshed the reference lists at once.
    EXPECT_EQ(reference, 6);
    EXPECT_TRUE(gui_->session().fx_refresh_pending());
    EXPECT_EQ(refreshes, 0);
    for (int i = 0; i < 50 && refreshes == 0; ++i) QTest::qWait(10);
    QTest::qWait(150);
    EXPECT_EQ(refreshes, 1);
    EXPECT_GE(at, 115);
    EXPECT_FALSE(gui_->session()._fx_data_dirty);

    // Not dirty and refreshed less than a second ago: a second run does nothing.
    gui_->session()._schedule_fx_data_refresh("tab", 0);
    QTest::qWait(30);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(Wiring, BothToolsRowsHoldTheTwelveButtonsAndTheUtilitiesBarTracksThePort) {
    start();
    const std::vector<std::string> twelve = {"APPLY", "ALL OFF", "BTN TEST", "SWAP FIGHT", "SWAP START", "LED TEST",
                                             "CYCLE", "DEMO", "PORT", "ABOUT", "HELP", "QUIT"};
    QWidget* bar = gui_->utilities_bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), 70);
    EXPECT_TRUE(gui_->tab_frame("main")->isAncestorOf(bar));
    EXPECT_EQ(captions_of(bar), twelve);
    EXPECT_EQ(bar->findChildren<QWidget*>("tools_separator").size(), 4u);
    ModernButton* port = gui_->port_btn();
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(bar->isAncestorOf(port));

    QWidget compact;
    ModernButton* compact_port = gui_->_build_tools_buttons(&compact, false, true);
    EXPECT_EQ(captions_of(&compact), twelve);
    EXPECT_EQ(compact.findChildren<QWidget*>("tools_separator").size(), 4u);
    ASSERT_NE(compact_port, nullptr);
    EXPECT_EQ(gui_->port_btn(), port);  // a row without track_port takes over only an empty place
    EXPECT_EQ(compact.findChildren<QWidget*>("tools_separator")[0]->height(), 20);
    EXPECT_EQ(bar->findChildren<QWidget*>("tools_separator")[0]->height(), 22);
    for (auto* b : compact.findChildren<ModernButton*>()) EXPECT_LE(b->width(), port->width());

    // HELP without a help window says so; the row's buttons run the window's actions.
    ModernButton* help = nullptr;
    for (auto* b : bar->findChildren<ModernButton*>())
        if (b->text() == "APPLY") EXPECT_EQ(b->text_color(), "black");
        else if (b->text() == "HELP") help = b;
    ASSERT_NE(help, nullptr);
}

// An EMULATOR tab that builds its compact tools row as the real one does.
class ToolsVyraTab : public FakeVyraTab {
public:
    using FakeVyraTab::FakeVyraTab;
    void build(QWidget* frame) override {
        FakeVyraTab::build(frame);
        strip = new QWidget(frame);
        strip->setObjectName("vyra_tools");
        new QHBoxLayout(strip);
        host_._build_tools_buttons(strip, false, true);
    }
    QPointer<QWidget> strip;
};

// Each button of both rows, clicked, makes its own call and no other.
TEST_F(Wiring, EveryToolsButtonOfBothRowsMakesItsCall) {
    AppModules modules = default_modules();
    modules.find("vyra")->factory = [](TabHost& h) { return std::make_unique<ToolsVyraTab>(h); };
    open_window(std::move(modules));
    ASSERT_TRUE(gui_->initialized());
    auto* vyra = dynamic_cast<ToolsVyraTab*>(gui_->tab("vyra"));
    ASSERT_TRUE(vyra && vyra->strip);
    // The window's twelve commands, recorded instead of run.
    const std::vector<std::string> captions = {"APPLY",      "ALL OFF", "BTN TEST", "SWAP FIGHT",
                                               "SWAP START", "LED TEST", "CYCLE",    "DEMO",
                                               "PORT",       "ABOUT",    "HELP",     "QUIT"};
    ASSERT_EQ(gui_->tool_commands().size(), captions.size());
    std::vector<std::string> calls;
    for (auto& [caption, command] : gui_->tool_commands()) command = [&calls, c = caption] { calls.push_back(c); };
    for (QWidget* row : {gui_->utilities_bar(), vyra->strip.data()}) {
        ASSERT_NE(row, nullptr);
        const auto buttons = row->findChildren<ModernButton*>();
        ASSERT_EQ(buttons.size(), static_cast<qsizetype>(captions.size())) << row->objectName().toStdString();
        for (const std::string& caption : captions) {
            ModernButton* b = nullptr;
            for (auto* candidate : buttons)
                if (candidate->text() == caption) b = candidate;
            ASSERT_NE(b, nullptr) << caption;
            calls.clear();
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
            EXPECT_EQ(calls, std::vector<std::string>{caption}) << caption << " in " << row->objectName().toStdString();
        }
    }
}

TEST_F(Wiring, TabHelpFollowsThePointerAndARightClickOpensTheSummary) {
    start();
    QTabBar* bar = gui_->notebook()->tabBar();
    TabHelpTips* tips = gui_->tab_help();
    ASSERT_NE(tips, nullptr);
    const int gm = gui_->notebook()->indexOf(gui_->tab_page("gm"));
    const QPoint on_gm = bar->tabRect(gm).center();

    send_mouse(bar, QEvent::MouseMove, on_gm);
    ASSERT_NE(tips->_tab_help_tip(), nullptr);
    EXPECT_EQ(tips->_tab_help_tip_tab(), "GAME MANAGER");
    EXPECT_EQ(tips->_tab_help_tip_label()->text().toStdString(), TAB_HELP_MAP()[2].second.short_text);
    EXPECT_EQ(tips->_tab_help_tip()->pos(), bar->mapToGlobal(on_gm) + QPoint(12, 14));

    // Along the same caption the same window moves.
    QWidget* first = tips->_tab_help_tip();
    send_mouse(bar, QEvent::MouseMove, on_gm + QPoint(3, 0));
    EXPECT_EQ(tips->_tab_help_tip(), first);
    EXPECT_EQ(first->pos(), bar->mapToGlobal(on_gm) + QPoint(15, 14));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar, &leave);
    EXPECT_EQ(tips->_tab_help_tip(), nullptr);

    // Entering straight onto a caption: the first poll, 40 ms later, shows it.
    const int emu = gui_->notebook()->indexOf(gui_->tab_page("vyra"));
    tips->cursor_pos = [&] { return bar->mapToGlobal(bar->tabRect(emu).center()); };
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(bar, &enter);
    EXPECT_TRUE(tips->hover_poll_pending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return tips->_tab_help_tip_tab() == "EMULATOR"; }, 2000))
        << tips->_tab_help_tip_tab();

    send_mouse(bar, QEvent::MouseButtonPress, bar->tabRect(emu).center(), Qt::RightButton);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].title, "EMULATOR Summary");
    EXPECT_EQ(dialogs_.shown[0].text, TAB_HELP_MAP()[1].second.full_text);
    EXPECT_EQ(tips->_tab_help_tip(), nullptr);
    EXPECT_EQ(tips->_notebook_tab_text_at_xy(-5, -5), "");
}

TEST_F(Wiring, TabColoursAndTheBannerFollowTheSelectedTab) {
    start();
    QTabWidget* nb = gui_->notebook();
    auto selected_bg = [&] {
        const QString sheet = nb->tabBar()->styleSheet();
        const int at = sheet.indexOf("QTabBar::tab:selected { background: ");
        return sheet.mid(at + 36, 7).toUpper().toStdString();
    };
    // What the bar shows: the selected tab's corner, clear of its caption.
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    const auto selected_pixel = [&] {
        QTabBar* bar = nb->tabBar();
        const QRect r = bar->tabRect(bar->currentIndex());
        return bar->grab().toImage().pixelColor(r.left() + 3, r.top() + 3).name().toUpper().toStdString();
    };
    EXPECT_EQ(selected_bg(), to_upper(color("TAB_BLUE")));
    EXPECT_EQ(selected_pixel(), to_upper(color("TAB_BLUE")));
    EXPECT_TRUE(gui_->banner_visible());
    nb->setCurrentWidget(gui_->tab_page("gm"));
    EXPECT_EQ(selected_bg(), to_upper(color("TAB_GREEN")));
    EXPECT_EQ(selected_pixel(), to_upper(color("TAB_GREEN")));
    EXPECT_FALSE(gui_->banner_visible());
    EXPECT_FALSE(gui_->banner_frame()->isVisibleTo(window_));
    nb->setCurrentWidget(gui_->tab_page("controller"));
    EXPECT_EQ(selected_bg(), to_upper(color("TAB_BLUE")));
    nb->setCurrentWidget(gui_->tab_page("main"));
    EXPECT_TRUE(gui_->banner_visible());
    EXPECT_TRUE(gui_->banner_frame()->isVisibleTo(window_));
}

// The reference libraries from real files in the data folder: both map
// folders, a profile, the FX library's records and the animations.
TEST_F(Wiring, ReferenceLibrariesComeFromTheDataFolderAndAnUnchangedStartLeavesTheIndexAlone) {
    ensure_runtime_dirs();
    write_text(workstation_buttonmap_dir() / "neo.json", R"({"name": "Neo", "controls": {"P1_A": "1,2,3"}})");
    write_text(keymap_dir() / "neo_too.json", R"({"name": "Neo", "controls": {"P1_A": "9,9,9"}})");
    write_text(keymap_dir() / "fight.json", R"({"name": "Fight", "leds": {"P1_A": {"primary": "#ff0000"}}})");
    write_text(animation_library_file(),
               R"({"Intro": {"name": "Intro", "events": {"GAME_START": [{"animation": "RAINBOW", "duration": 2}]}}})");
    start();
    ReferenceLibraries* lib = gui_->session().libraries();
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(lib->keymap_library["Neo"]["path"], (workstation_buttonmap_dir() / "neo.json").string());
    EXPECT_EQ(lib->keymap_library["Fight"]["controls"]["P1_A"], "255,0,0|0,0,0|0,0,0|0,0,0");
    const json index = json::parse(testing::read_text(workstation_library_file()));
    EXPECT_EQ(index["schema"], 1);
    EXPECT_TRUE(index["button_maps"].contains("Neo"));
    EXPECT_TRUE(index["animations"].contains("Intro"));
    EXPECT_FALSE(index["effects"].empty());  // the editor's built-in FX records
    const std::string first = testing::read_text(workstation_library_file());

    // A second start with the same files: the index is not rewritten.
    gui_.reset();
    delete window_.data();
    QApplication::processEvents();
    start();
    EXPECT_EQ(testing::read_text(workstation_library_file()), first);

    // An animation saved through the window rewrites both files and
    // refreshes every tab's reference lists.
    std::vector<std::string> reasons;
    QObject::connect(&gui_->session().events(), &AppEvents::libraries_changed,
                     [&](const std::string& reason) { reasons.push_back(reason); });
    const std::string animations_before = testing::read_text(animation_library_file());
    gui_->session().libraries()->animation_library["Outro"] =
        json{{"name", "Outro"}, {"events", {{"GAME_END", json::array({{{"animation", "PULSE_RED"}, {"duration", 1}}})}}}};
    bool saved = false;
    gui_->session().libraries()->_save_animation_library([&](const SaveOutcome& o) { saved = o.saved; });
    // Written on the worker, however small: a library can be megabytes.
    ASSERT_TRUE(vx::testing::spin_until([&] { return saved; }));
    EXPECT_NE(testing::read_text(animation_library_file()), animations_before);
    EXPECT_TRUE(json::parse(testing::read_text(workstation_library_file()))["animations"].contains("Outro"));
    EXPECT_EQ(reasons, std::vector<std::string>{"animation_save"});
}

// The engine's frames at the LED loop's 30 ms cadence: one STATE_UPDATE per
// frame to the service, every deck LED in the static preset's colour.
TEST_F(Wiring, TheStaticPresetSendsEveryDeckLedAboutThirtyThreeTimesASecond) {
    testing::FakeListener service;
    service.set_reply(dump_wire(
        json{{"ok", true}, {"service", "Lumora"}, {"pid", 1}, {"led_count", 20}, {"pinmap", "STANDARD17"}}));
    setenv("LUMORA_PORT", std::to_string(service.port()).c_str(), 1);
    write_text(root_.path() / "data" / "config" / "vx_settings.json",
               R"({"skip_splash": true, "auto_launch_lumora": false, "effects_preset_id": "classic_static"})");
    start();
    ASSERT_TRUE(gui_->session().is_connected());
    auto updates = [&] {
        std::vector<json> out;
        for (const auto& c : service.connections()) {
            const JsonLoad r = parse_json_text(c.bytes);
            if (r.ok && r.value.value("command", "") == "STATE_UPDATE") out.push_back(r.value);
        }
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updates().empty(); }, 20000));
    // Twenty more frames keep coming; at one per 30 ms pass they cannot come
    // faster than the passes (a slow machine only spaces them out), so two
    // per pass would show as a rate far above 33 a second.
    const std::size_t before = updates().size();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updates().size() >= before + 20; }, 30000));
    const double seconds = clock.elapsed() / 1000.0;
    const std::vector<json> sent = updates();
    const double rate = (sent.size() - before) / seconds;
    EXPECT_LE(rate, 45.0);
    ASSERT_FALSE(sent.empty());
    const json& last = sent.back();
    EXPECT_EQ(last["mode"], "GAME");
    std::size_t lit = 0;
    for (const auto& [name, index] : gui_->session().model().service.cab->LEDS()) {
        (void)index;
        ASSERT_TRUE(last.contains("data")) << last.dump();
        ASSERT_TRUE(last["data"].contains(name)) << name;
        EXPECT_EQ(last["data"][name], "33,33,33") << name;
        ++lit;
    }
    EXPECT_GE(lit, 17u);
}

// The real service on loopback with its emulator driver: its UDP frames
// carry the engine's colours; LOAD EFFECT switches presets, also after a game
// selection left the virtual deck's static lock set.
TEST_F(Wiring, EngineFramesReachTheRealServiceAndLoadEffectAppliesAPreset) {
    if (!testing::LiveLumora::built()) GTEST_SKIP() << "Lumora is not built";
    using namespace std::chrono_literals;
    testing::LiveLumora lumora;
    ASSERT_TRUE(lumora.ready()) << lumora.output();
    setenv("LUMORA_PORT", std::to_string(lumora.port()).c_str(), 1);
    write_text(root_.path() / "data" / "config" / "vx_settings.json",
               R"({"skip_splash": true, "auto_launch_lumora": false, "effects_preset_id": "classic_static"})");
    start();
    ASSERT_TRUE(gui_->session().is_connected());

    // The pins of the deck's LEDs.
    std::vector<std::size_t> deck_pins;
    for (const auto& [name, index] : gui_->session().model().service.cab->LEDS()) {
        (void)name;
        deck_pins.push_back(static_cast<std::size_t>(index));
    }
    ASSERT_GE(deck_pins.size(), 17u);
    auto wait_for = [&](std::size_t after, auto pred, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            const auto frames = lumora.frames();
            for (std::size_t i = after; i < frames.size(); ++i)
                if (pred(frames[i].pixels)) return true;
        }
        return false;
    };
    auto all_deck = [&](const json& rgb) {
        return [&, rgb](const json& px) {
            if (!px.is_array()) return false;
            for (std::size_t p : deck_pins)
                if (p >= px.size() || px[p] != rgb) return false;
            return true;
        };
    };
    EXPECT_TRUE(wait_for(0, all_deck(json::array({33, 33, 33})), 3s));

    // LOAD EFFECT: 21 choices, first on the deck tab; "FX: Party Mode" with APPLY FX.
    VexilonFxRow* row = gui_->vexilon_fx_row();
    ASSERT_NE(row, nullptr);
    QWidget* deck = gui_->tab_frame("main");
    auto* place = deck->findChild<QWidget*>("vexilon_fx_row", Qt::FindDirectChildrenOnly);
    ASSERT_NE(place, nullptr);
    EXPECT_TRUE(place->isAncestorOf(row));
    EXPECT_EQ(deck->layout()->indexOf(place), 0);
    QComboBox* combo = row->vexilon_effect_combo();
    ASSERT_EQ(combo->count(), 21);
    EXPECT_EQ(combo->itemText(0).toStdString(), "RAINBOW");
    EXPECT_EQ(combo->itemText(20).toStdString(), "FX: Tease Independent");
    combo->setCurrentText("FX: Party Mode");
    gui_->session().model().modes.vyra_static_preview_lock = true;  // what a game selection leaves
    ModernButton* apply = row->apply_button();
    QTest::mouseClick(apply, Qt::LeftButton, {}, apply->rect().center());
    const json file = json::parse(testing::read_text(root_.path() / "data" / "config" / "vx_settings.json"));
    EXPECT_EQ(file["effects_enabled"], true);
    EXPECT_EQ(file["effects_preset_id"], "party_mode");
    EXPECT_EQ(gui_->session().model().effects.preset_id, "party_mode");
    EXPECT_EQ(gui_->notebook()->currentWidget(), gui_->tab_page("vyra"));
    EXPECT_FALSE(gui_->session().model().modes.vyra_static_preview_lock);

    // The reference refresh keeps the chosen label.
    Q_EMIT gui_->session().events().libraries_changed("gm_save");
    EXPECT_EQ(row->vexilon_effect_var(), "FX: Party Mode");

    // The party preset's frames keep coming: the deck's pins move, frame
    // after frame, and show colours the static preset never sends.
    const std::size_t from = lumora.frame_count();
    std::set<std::string> distinct;
    ASSERT_TRUE(wait_for(
        from,
        [&](const json& px) {
            if (!px.is_array() || px.size() <= deck_pins.back()) return false;
            json deck_px = json::array();
            for (std::size_t p : deck_pins) deck_px.push_back(px[p]);
            if (deck_px != json::array() && !all_deck(json::array({33, 33, 33}))(px)) distinct.insert(deck_px.dump());
            return distinct.size() >= 3;
        },
        3s))
        << distinct.size();
}

}  // namespace
}  // namespace vx::app
