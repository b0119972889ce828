// The EMULATOR tab on a test host in a temporary root: the view switch and a
// failing deck, the catchlight button, the game list and loading a game, the
// assets card's buttons, APPLY EVENT, APPLY ANIM on the sequence runner, and
// a click on the deck reaching the real service's frames.

#include <gtest/gtest.h>

#include <unistd.h>

#include <tuple>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QFrame>
#include <QImage>
#include <QGraphicsEllipseItem>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "AppEvents.hpp"
#include "EmulatorApp.hpp"
#include "animation_sequences.hpp"
#include "EmulatorTab.hpp"
#include "LayoutDesigner.hpp"
#include "ModernButton.hpp"
#include "TestHost.hpp"
#include "engine/presets.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx/json_io.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
namespace vt = vx::testing;
using namespace std::chrono_literals;

// The shared previews as the tab calls them.
class RecordingEffects : public NullEffectsServices {
public:
    std::vector<std::string> calls;
    void _apply_shared_effect(const std::string& name, bool select_tab) override {
        calls.push_back("shared:" + name + (select_tab ? "+tab" : ""));
    }
    void preview_animation(const std::string& anim) override { calls.push_back("preview:" + anim); }
};

class EmuHost : public TestHost {
public:
    RecordingEffects fx;
    ReferenceLibraries libs{model()};
    std::vector<json> deck_syncs;  // the frames announced for the virtual deck
    std::string log_path;

    EmuHost() {
        QObject::connect(&events(), &AppEvents::deck_frame_changed,
                         [this](const json& frame) { deck_syncs.push_back(frame); });
    }

    EffectsServices& effects() override { return fx; }
    ReferenceLibraries* libraries() override { return &libs; }
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override {
        TestHost::_log_runtime_error(context, trace);
        return log_path;
    }
};

// A deck that cannot be built.
class BrokenDeckTab : public EmulatorTab {
public:
    using EmulatorTab::EmulatorTab;

protected:
    std::unique_ptr<EmulatorApp> make_virtual_deck(QWidget*, const fs::path&) override {
        throw std::runtime_error("no picture");
    }
};

class EmulatorTabTest : public ::testing::Test {
protected:
    void SetUp() override {
        vx::override_app_root_for_tests(root_.path());
        fs::create_directories(root_ / "assets");
        fs::create_directories(root_ / "data" / "config");
        for (const char* f : {"Consol.png", "layout.json"}) fs::copy_file(vt::build_root() / "assets" / f, root_ / "assets" / f);
        old_cwd_ = fs::current_path();
        fs::current_path(root_.path());
        host_ = std::make_unique<EmuHost>();
        host_->model().deck.led_state = led::initial_led_state({});
        host_->model().effects.preset_map = get_preset_map();
    }
    void TearDown() override {
        tab_.reset();
        sequences_.reset();
        host_.reset();
        fs::current_path(old_cwd_);
    }
    template <class T = EmulatorTab>
    T& build(bool deck_modules = true) {
        // The session's sequence runner, which the tab asks through the events.
        auto t = std::make_unique<ManualTicker>();
        timer_ = t.get();
        sequences_ = std::make_unique<AnimationSequences>(*host_, std::move(t));
        auto tab = std::make_unique<T>(*host_, deck_modules);
        T& ref = *tab;
        tab_ = std::move(tab);
        tab_->build(host_->new_frame());
        host_->window()->show();
        QApplication::processEvents();
        return ref;
    }
    static void pick(QListWidget* list, const std::string& text) {
        const auto found = list->findItems(QString::fromStdString(text), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << text;
        list->clearSelection();
        found.front()->setSelected(true);  // as the operator's click: the handler runs
    }
    static void pick(GameListView* list, const std::string& text) {
        ASSERT_EQ(lines_of(list).count(QString::fromStdString(text)), 1) << text;
        ASSERT_TRUE(choose(list, QString::fromStdString(text)));  // as the operator's click: the handler runs
    }
    static std::vector<std::string> lines(GameListView* list) { return line_texts(list); }
    static std::vector<std::string> lines(QListWidget* list) {
        std::vector<std::string> out;
        for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
        return out;
    }
    static void press(QWidget* parent, const char* caption, int nth = 0) {
        for (auto* b : parent->findChildren<ModernButton*>())
            if (b->text() == caption && nth-- == 0) {
                click(b);
                return;
            }
        FAIL() << "no button " << caption;
    }
    static void click(ModernButton* b);
    std::string status() const { return tab_->assets_card().vyra_fx_status()->text().toStdString(); }

    vt::TempDir root_;
    fs::path old_cwd_;
    std::unique_ptr<EmuHost> host_;
    std::unique_ptr<EmulatorTab> tab_;
    std::unique_ptr<AnimationSequences> sequences_;
    ManualTicker* timer_ = nullptr;
};

void EmulatorTabTest::click(ModernButton* b) {
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    QMouseEvent down(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(b, &down);
    QApplication::sendEvent(b, &up);
}

TEST_F(EmulatorTabTest, DesignerChosenWithoutSwitchKeepsTheDeckSwitchShowsEitherView) {
    EmulatorTab& tab = build();
    ASSERT_TRUE(tab.has_virtual_deck());
    ASSERT_TRUE(tab.vyra_designer());
    QWidget* deck = tab.vyra_emulator()->container();
    QWidget* designer = tab.vyra_designer()->container();
    EXPECT_FALSE(deck->isHidden());
    EXPECT_TRUE(designer->isHidden());
    EXPECT_FALSE(tab.vyra_led_ids().empty());

    tab.vyra_view_combo()->setCurrentText("DESIGNER");
    EXPECT_FALSE(deck->isHidden());
    EXPECT_TRUE(designer->isHidden());
    press(tab.frame(), "SWITCH");
    EXPECT_TRUE(deck->isHidden());
    EXPECT_FALSE(designer->isHidden());
    tab.vyra_view_combo()->setCurrentText("EMULATOR");
    press(tab.frame(), "SWITCH");
    EXPECT_FALSE(deck->isHidden());
    EXPECT_TRUE(designer->isHidden());
    EXPECT_TRUE(host_->errors.empty());
}

// A deck chosen in the designer is the deck SWITCH goes back to, and so is
// the one a deletion falls back to.
TEST_F(EmulatorTabTest, SwitchBackShowsTheDeckTheDesignerChangedTo) {
    QImage picture(800, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    fs::create_directories(root_ / "data" / "decks" / "Mine");
    ASSERT_TRUE(picture.save(QString::fromStdString((root_ / "data" / "decks" / "Mine" / "background.png").string())));
    EmulatorTab& tab = build();
    ASSERT_TRUE(tab.has_virtual_deck());
    ASSERT_TRUE(tab.vyra_designer());
    EXPECT_EQ(tab.vyra_emulator()->deck_name(), "Vyra");
    tab.vyra_view_combo()->setCurrentText("DESIGNER");
    press(tab.frame(), "SWITCH");

    LayoutDesigner& designer = *tab.vyra_designer();
    designer._refresh_deck_combo();
    designer.deck_combo()->setCurrentText("Mine");
    ASSERT_EQ(designer.model().deck(), "Mine");
    tab.vyra_view_combo()->setCurrentText("EMULATOR");
    press(tab.frame(), "SWITCH");
    EXPECT_EQ(tab.vyra_emulator()->deck_name(), "Mine");

    host_->prompts.yes_no = {true};
    tab.vyra_view_combo()->setCurrentText("DESIGNER");
    press(tab.frame(), "SWITCH");
    designer._delete_current_deck();
    ASSERT_EQ(designer.model().deck(), "Vyra");
    tab.vyra_view_combo()->setCurrentText("EMULATOR");
    press(tab.frame(), "SWITCH");
    EXPECT_EQ(tab.vyra_emulator()->deck_name(), "Vyra");
    EXPECT_TRUE(host_->errors.empty());
}

TEST_F(EmulatorTabTest, AFailedDeckShowsItsErrorAndSwitchStillShowsTheDesigner) {
    host_->log_path = "/logs/vx_runtime_errors.log";
    auto& tab = build<BrokenDeckTab>();
    EXPECT_FALSE(tab.has_virtual_deck());
    auto* failure = tab.view().vyra_view_host()->findChild<QLabel*>("vyra_deck_failure");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text().toStdString(), "Emulator failed to load:\nno picture\n\nSee: /logs/vx_runtime_errors.log");
    ASSERT_EQ(host_->errors.size(), 1u);
    EXPECT_EQ(host_->errors[0].context, "EmulatorApp init");

    ASSERT_TRUE(tab.vyra_designer());
    tab.vyra_view_combo()->setCurrentText("DESIGNER");
    press(tab.frame(), "SWITCH");
    EXPECT_FALSE(tab.vyra_designer()->container()->isHidden());
    tab.vyra_view_combo()->setCurrentText("EMULATOR");
    press(tab.frame(), "SWITCH");
    EXPECT_TRUE(tab.vyra_designer()->container()->isHidden());
    // The deck's services do nothing without a deck.
    tab.apply_snapshot({{"P1_A", {1, 2, 3}}});
    tab.trigger_event("launch");
}

TEST_F(EmulatorTabTest, WithoutTheDeckModulesTheViewSaysSo) {
    EmulatorTab& tab = build(false);
    EXPECT_FALSE(tab.has_virtual_deck());
    EXPECT_FALSE(tab.vyra_designer());
    auto* l = tab.view().vyra_view_host()->findChild<QLabel*>("vyra_unavailable");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->text(), "Vyra Emulator unavailable");
    press(tab.frame(), "SWITCH");  // nothing to switch
}

TEST_F(EmulatorTabTest, CatchlightButtonFlipsTheDecksReflectionsTheCheckBoxLeavesItsCaption) {
    EmulatorTab& tab = build();
    EXPECT_EQ(tab.view().vyra_catchlight_btn()->text(), "CATCHLIGHT ON");
    press(tab.frame(), "CATCHLIGHT ON");
    EXPECT_EQ(tab.view().vyra_catchlight_btn()->text(), "CATCHLIGHT OFF");
    EXPECT_FALSE(tab.vyra_emulator()->catchlight_var());
    for (const auto& [id, led] : tab.vyra_emulator()->leds())
        if (led->reflection()) {
            EXPECT_FALSE(led->reflection()->isVisible()) << id;
        }

    tab.view().vyra_catchlight_check()->setChecked(true);
    EXPECT_TRUE(tab.vyra_emulator()->catchlight_var());
    EXPECT_EQ(tab.view().vyra_catchlight_btn()->text(), "CATCHLIGHT OFF");
}

// Two rows titled alike; loading one lists its event assignments from a copy.
TEST_F(EmulatorTabTest, GameListLabelsAndLoadingAGameLeavesTheDatabaseUnchanged) {
    std::vector<CatalogRow> rows(2);
    rows[0].set("Game Name", "Street Fighter");
    rows[0].set("ROM Key", "sf2");
    rows[1].set("Game Name", "Street Fighter");
    rows[1].set("ROM Key", "sf2ce");
    host_->model().games.replace({
        {"sf2ce",
         {{"profile",
           {{"fx_on_start", "RAINBOW"},
            {"lighting_policy", "FORCE"},
            {"events", {{"GAME_QUIT", {{"animation", "PLASMA"}, {"button_map", "Neo"}}}}}}},
          {"modulation", json::object()},
          {"controls", {{"P1_A", "#ff0000"}, {"P1_B", "0,255,0"}}}}}});
    // Rows of the test's own, after the database's announcement rebuilt them.
    host_->model().games.rows.assign(rows);
    const json db_before = host_->model().games.db().whole();

    EmulatorTab& tab = build();
    EXPECT_EQ(lines(tab.vyra_listbox()), (std::vector<std::string>{"Street Fighter", "Street Fighter [sf2ce]"}));
    EXPECT_EQ(lines(tab.vyra_event_assign_listbox()),
              std::vector<std::string>{"Select a game to view event assignments."});

    pick(tab.vyra_listbox(), "Street Fighter [sf2ce]");
    EXPECT_EQ(lines(tab.vyra_event_assign_listbox()),
              (std::vector<std::string>{"GAME_START       -> RAINBOW (Current Deck)",
                                        "GAME_QUIT        -> PLASMA (Neo)"}));
    EXPECT_EQ(host_->model().games.db().whole(), db_before);
    EXPECT_EQ(tab.vyra_last_rom(), "sf2ce");
    EXPECT_TRUE(host_->model().modes.vyra_static_preview_lock);
    EXPECT_EQ(host_->model().games.selected_rom(), "sf2ce");
    EXPECT_EQ(tab.vyra_game_meta()->text().toStdString(),
              "ROM: sf2ce | Controller: ARCADE_PANEL | Policy: FORCE | Default FX: NONE | Events: "
              "GAME_QUIT:PLASMA (Neo)");
    // The colours reached the LED state and the deck, with the admin defaults.
    EXPECT_EQ(host_->model().deck.led_state["P1_A"]["primary"], json::array({255, 0, 0}));
    EXPECT_EQ(tab.vyra_emulator()->led("P1_B")->colour(), "#00ff00");
    EXPECT_EQ(tab.vyra_emulator()->led("REWIND")->colour(), "#ff0000");
    // The first assignment is selected and shown in the Event choice.
    EXPECT_EQ(tab.vyra_anim_event()->currentText(), "GAME_START");

    // LOAD with no selected row takes the first match in catalogue order.
    tab.vyra_listbox()->clear_highlight();
    tab.vyra_search()->setText("street");
    tab.game_card()._vyra_load_selected();
    EXPECT_EQ(tab.vyra_last_rom(), "sf2");
    EXPECT_EQ(highlighted(tab.vyra_listbox()), "Street Fighter");
}

// A key in the search filters the rows the model holds (10,000 games are not
// read again on each key), keeps the labels and leaves nothing selected, as
// a refilled list would; a game selected elsewhere that the search hides
// brings every row back.
TEST_F(EmulatorTabTest, SearchKeysHideRowsAndASelectionElsewhereShowsThemAgain) {
    std::vector<CatalogRow> rows(3);
    for (auto [row, title, rom] : {std::tuple{0, "Street Fighter", "sf2"}, std::tuple{1, "Street Fighter", "sf2ce"},
                                   std::tuple{2, "Pac-Man", "pacman"}}) {
        rows[static_cast<size_t>(row)].set("Game Name", title);
        rows[static_cast<size_t>(row)].set("ROM Key", rom);
    }
    host_->model().games.rows.assign(rows);
    EmulatorTab& tab = build();
    GameListView* list = tab.vyra_listbox();
    const auto shown = [list] { return line_texts(list); };
    // A key filters the rows the model holds: the model is not read again.
    int reloads = 0;
    QObject::connect(&list->filter().source(), &QAbstractItemModel::modelReset, list, [&reloads] { ++reloads; });
    pick(list, "Pac-Man");
    ASSERT_EQ(tab.vyra_last_rom(), "pacman");

    tab.vyra_search()->setFocus();
    QTest::keyClicks(tab.vyra_search(), "STREET");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Street Fighter", "Street Fighter [sf2ce]"}));
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(highlighted(list), "");
    QTest::keyClicks(tab.vyra_search(), " fighter [");
    EXPECT_EQ(shown(), std::vector<std::string>{"Street Fighter [sf2ce]"});
    // The search matches ROM keys too.
    tab.vyra_search()->clear();
    QTest::keyClicks(tab.vyra_search(), "pacm");
    EXPECT_EQ(shown(), std::vector<std::string>{"Pac-Man"});

    ASSERT_TRUE(tab.game_card()._sync_select_vyra_game("SF2CE"));
    EXPECT_EQ(tab.vyra_search()->text(), "");
    EXPECT_EQ(shown(), (std::vector<std::string>{"Pac-Man", "Street Fighter", "Street Fighter [sf2ce]"}));
    EXPECT_EQ(highlighted(list), "Street Fighter [sf2ce]");

    // A catalogue change under a search keeps the search and drops a
    // highlight the search hides.
    QTest::keyClicks(tab.vyra_search(), "-m");
    pick(list, "Pac-Man");
    rows[2].set("Game Name", "Puck Hero");
    rows.resize(4);
    rows[3].set("Game Name", "X-Men");
    rows[3].set("ROM Key", "xmen");
    host_->model().games.rows.assign(rows);
    Q_EMIT host_->events().game_list_changed();
    EXPECT_EQ(tab.vyra_search()->text(), "-m");
    EXPECT_EQ(shown(), std::vector<std::string>{"X-Men"});
    EXPECT_EQ(highlighted(list), "");
}

TEST_F(EmulatorTabTest, LoadMapAndApplyFxStatuses) {
    host_->libs.keymap_library = {{"Neo", {{"path", ""}, {"controls", {{"P1_A", "#0000ff"}}}}},
                                  {"Empty", {{"path", ""}, {"controls", json::object()}}}};
    EmulatorTab& tab = build();
    EXPECT_EQ(lines(tab.vyra_map_listbox()), (std::vector<std::string>{"Current Deck", "Empty", "Neo"}));
    EXPECT_EQ(tab.vyra_map_listbox()->selectedItems().front()->text(), "Current Deck");

    tab.vyra_map_listbox()->clearSelection();
    press(tab.frame(), "LOAD MAP");
    EXPECT_EQ(status(), "Select a button map first.");
    pick(tab.vyra_map_listbox(), "Current Deck");
    press(tab.frame(), "LOAD MAP");
    EXPECT_EQ(status(), "Loaded map: Current Deck.");
    EXPECT_EQ(host_->deck_syncs.size(), 1u);
    pick(tab.vyra_map_listbox(), "Empty");
    press(tab.frame(), "LOAD MAP");
    EXPECT_EQ(status(), "Button map not found: Empty");
    pick(tab.vyra_map_listbox(), "Neo");
    press(tab.frame(), "LOAD MAP");
    EXPECT_EQ(status(), "Loaded map: Neo.");
    EXPECT_TRUE(host_->model().modes.vyra_static_preview_lock);
    EXPECT_EQ(host_->model().deck.led_state["P1_A"]["primary"], json::array({0, 0, 255}));

    // APPLY FX lifts the lock and plays the chosen effect, tab in front.
    ASSERT_GT(tab.assets_card().vyra_fx_listbox()->count(), 0);
    const std::string fx = tab.assets_card().vyra_fx_listbox()->item(0)->text().toStdString();
    EXPECT_EQ(fx.rfind("FX: ", 0), 0u);
    pick(tab.assets_card().vyra_fx_listbox(), fx);
    press(tab.frame(), "APPLY FX");
    EXPECT_FALSE(host_->model().modes.vyra_static_preview_lock);
    EXPECT_EQ(host_->fx.calls, std::vector<std::string>{"shared:" + fx + "+tab"});
}

TEST_F(EmulatorTabTest, ApplyAnimRunsTheLibrarySequenceOnItsTimer) {
    host_->libs.animation_library = {
        {"Intro", {{"events", {{"GAME_START", json::array({{{"anim", "RAINBOW"}, {"duration", 0.05}},
                                                           {{"anim", "PLASMA"}}})}}}}}};
    EmulatorTab& tab = build();
    tab.assets_card().vyra_anim_lib_list()->clearSelection();
    press(tab.frame(), "APPLY ANIM");
    EXPECT_EQ(status(), "Select an animation first.");

    host_->model().modes.vyra_static_preview_lock = true;
    pick(tab.assets_card().vyra_anim_lib_list(), "Intro");
    press(tab.frame(), "APPLY ANIM");
    EXPECT_FALSE(host_->model().modes.vyra_static_preview_lock);
    EXPECT_EQ(status(), "Intro: GAME_START sequence started (2 steps).");
    ASSERT_TRUE(timer_);
    std::vector<std::pair<int, std::string>> started;
    int now = 0;
    std::size_t seen = 0;
    auto note = [&] {
        for (; seen < host_->fx.calls.size(); ++seen) started.emplace_back(now, host_->fx.calls[seen]);
    };
    note();
    while (timer_->active() && now < 10'000) {
        now += timer_->interval_ms();
        timer_->fire();
        note();
    }
    EXPECT_EQ(started, (std::vector<std::pair<int, std::string>>{{0, "preview:RAINBOW"}, {100, "preview:PLASMA"}}));
    EXPECT_EQ(now, 2100);
    EXPECT_TRUE(sequences_->runner().idle());

    // A name outside the library goes to the shared preview.
    pick(tab.assets_card().vyra_anim_lib_list(), "RAINBOW");
    press(tab.frame(), "APPLY ANIM");
    EXPECT_EQ(status(), "Preview started: RAINBOW");
    EXPECT_EQ(host_->fx.calls.back(), "shared:RAINBOW+tab");
}

// A record stored under another case of its key is the game's: the event
// list shows what the game line under it shows.
TEST_F(EmulatorTabTest, TheEventListOfARecordUnderAnotherCaseListsItsEvents) {
    host_->model().games.replace({
        {"MK2", {{"catalog_override", {{"title", "Mortal Kombat II"}}},
                 {"profile", {{"events", {{"GAME_START", {{"animation", "RAINBOW"}, {"button_map", "Neo"}}},
                                          {"GAME_QUIT", {{"animation", "PLASMA"}, {"button_map", "Neo"}}}}}}}}}});
    EmulatorTab& tab = build();
    pick(tab.vyra_listbox(), "Mortal Kombat II");
    EXPECT_EQ(lines(tab.vyra_event_assign_listbox()),
              (std::vector<std::string>{"GAME_START       -> RAINBOW (Neo)", "GAME_QUIT        -> PLASMA (Neo)"}));
    EXPECT_NE(tab.vyra_game_meta()->text().toStdString().find("GAME_START:RAINBOW (Neo)"), std::string::npos)
        << tab.vyra_game_meta()->text().toStdString();
}

TEST_F(EmulatorTabTest, ApplyEventWithCurrentDeckAndNoneChangesNothing) {
    host_->model().games.replace({
        {"mk", {{"profile", {{"events", {{"GAME_START", {{"animation", "NONE"}, {"button_map", "Current Deck"}}},
                                         {"GAME_QUIT", {{"animation", "Intro"}, {"button_map", "Neo"}}}}}}}}}});
    host_->libs.keymap_library = {{"Neo", {{"path", ""}, {"controls", {{"P1_A", "#0000ff"}}}}}};
    host_->libs.animation_library = {{"Intro", {{"events", {{"DEFAULT", json::array({{{"anim", "RAINBOW"}}})}}}}}};
    EmulatorTab& tab = build();
    tab.vyra_event_assign_listbox()->clearSelection();
    press(tab.frame(), "APPLY EVENT");
    EXPECT_EQ(status(), "Select an event assignment first.");

    pick(tab.vyra_listbox(), "mk");
    host_->fx.calls.clear();
    host_->model().modes.vyra_static_preview_lock = false;
    const json led_before = host_->model().deck.led_state;
    pick(tab.vyra_event_assign_listbox(), "GAME_START       -> NONE (Current Deck)");
    press(tab.frame(), "APPLY EVENT");
    EXPECT_EQ(status(), "Event GAME_START: map applied (Current Deck), no animation.");
    EXPECT_EQ(host_->model().deck.led_state, led_before);
    EXPECT_TRUE(host_->fx.calls.empty());
    EXPECT_TRUE(host_->deck_syncs.empty());
    EXPECT_FALSE(host_->model().modes.vyra_static_preview_lock);
    EXPECT_TRUE(sequences_->runner().idle());

    // A stored map and a library animation: the map on the deck, the
    // animation's fallback list on the runner.
    pick(tab.vyra_event_assign_listbox(), "GAME_QUIT        -> Intro (Neo)");
    EXPECT_EQ(tab.vyra_anim_event()->currentText(), "GAME_QUIT");
    EXPECT_EQ(tab.vyra_map_listbox()->selectedItems().front()->text(), "Neo");
    press(tab.frame(), "APPLY EVENT");
    EXPECT_EQ(status(), "Event GAME_QUIT: sequence started (Intro, Neo).");
    EXPECT_EQ(host_->model().deck.led_state["P1_A"]["primary"], json::array({0, 0, 255}));
    EXPECT_EQ(host_->deck_syncs.size(), 1u);
    EXPECT_EQ(host_->fx.calls, std::vector<std::string>{"preview:RAINBOW"});
    EXPECT_FALSE(sequences_->runner().idle());
    Q_EMIT host_->events().animation_sequence_cancelled();
    EXPECT_TRUE(sequences_->runner().idle());
}

// With the client connected, a click on the deck reaches the real service.
TEST_F(EmulatorTabTest, AClickOnTheDeckReachesTheRealServicesFrames) {
    if (!fs::exists(vt::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    vt::TempDir service_root;
    const fs::path exe = vt::install_program(service_root.path(), "Lumora");
    const int port = vt::free_tcp_port();
    vt::UdpListener viewer(vt::free_udp_port());
    auto env = vt::clean_env();
    env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer.port());
    vt::Process service({exe.string(), "--no-tray", "--driver-port", "emulator", "--port", std::to_string(port)}, env,
                        service_root.path());
    ASSERT_TRUE(vt::wait_for_tcp(port, 5s)) << service.out() << service.err();

    auto& cab = host_->model().service.cab;
    cab = std::make_unique<adapter::Arcade>(json(port), "127.0.0.1");
    ASSERT_TRUE(cab->reconnect());
    ASSERT_TRUE(host_->is_connected());

    EmulatorTab& tab = build();
    // The client counts as connected for a few seconds past its last answer
    // and no status loop runs here, while an instrumented build can take
    // longer than that to build the tab: a click on a deck that is not
    // connected stays on the deck.
    ASSERT_TRUE(cab->reconnect());
    VirtualLED* a = tab.vyra_emulator()->led("P1_A");
    ASSERT_TRUE(a);
    // Dark without a send: a click that darkened it would be a send of its
    // own, which the service may take after the next one when both arrive together.
    a->set_color(std::nullopt);
    tab.vyra_emulator()->_on_canvas_click(a->x(), a->y());
    ASSERT_EQ(a->colour(), "#00E5FF");

    bool seen = false;
    // Bounded generously: a loaded machine or an instrumented build is slow.
    // A send is one connection without a retry, and the service drops one
    // that does not finish within its deadline; the client's map still holds
    // what the click set, so it is sent again while no frame shows it.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    auto resend_at = std::chrono::steady_clock::now() + 3s;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        if (std::chrono::steady_clock::now() > resend_at) {
            cab->show();
            resend_at = std::chrono::steady_clock::now() + 3s;
        }
        const auto datagram = viewer.receive(200ms);
        if (!datagram) continue;
        const JsonLoad frame = parse_json_text(*datagram);
        if (frame.ok && frame.value.contains("pixels") && !frame.value["pixels"].empty())
            seen = frame.value["pixels"][0] == json::array({0, 229, 255});
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace vx::app
