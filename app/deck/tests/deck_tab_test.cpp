/*
 * Drives the deck tab with real mouse clicks and direct method calls, then checks the LED state,
 * the button colours, the prompts and the requests that reach a loopback listener. Each test calls
 * start(), which fills the shared model and only then builds and shows the tab, because the cards
 * are laid out from that model. Afterwards the tab and the test meet in the LED state that leds()
 * returns. Requests arrive on another path than the calls that cause them, so their number is
 * polled for instead of read at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include "DeckTab.hpp"
#include "MultiColorButton.hpp"
#include "TestHost.hpp"
#include "fake_listener.hpp"
#include "led_state.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// A deck tab on a test host whose service client talks to a loopback
// listener that records every request.
class DeckTabTest : public ::testing::Test {
protected:
    // Runs before start(), so the host and its model are made with the app root already pointing
    // at the temporary folder.
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        std::filesystem::create_directories(root_ / "data" / "config");
    }
    // Separate from SetUp because a test picks the port and the controller config first. Both, and
    // the LED state, must be in the model before build(): with buttons_per_player 8, for example,
    // build() lays out four grid rows.
    void start(bool service = true, json controller_config = json::object()) {
        host_ = std::make_unique<TestHost>();
        AppState& s = host_->model();
        // The service client exists in both cases and only its port differs, so without a service
        // the tab still has a client to ask.
        const int port = service ? listener_.port() : closed_.port();
        s.service.cab = std::make_unique<adapter::Arcade>(json(port), "127.0.0.1");
        std::vector<std::string> names;
        // The LED names come from the client's own table, so the state and the client agree on
        // which LEDs exist.
        for (const auto& [name, index] : s.service.cab->LEDS()) names.push_back(name);
        s.deck.led_state = led::initial_led_state(names);
        s.deck.controller_config = std::move(controller_config);
        tab_ = std::make_unique<DeckTab>(*host_);
        tab_->build(host_->new_frame());
        // Showing the window and running the events settles the layout; the clicks below are
        // worked out from real widths and heights.
        host_->window()->show();
        QApplication::processEvents();
    }
    // The tab was built on a reference to the host, so it goes first. The explicit resets leave
    // room for one more round of events while the listener and the temporary folder still exist.
    void TearDown() override {
        tab_.reset();
        host_.reset();
        QApplication::processEvents();
    }
    // Adds 0 or 1 for each connection, so two updates inside one connection would count as one.
    // The tests' totals rely on each request having a connection of its own.
    int state_updates() const {
        int n = 0;
        for (const auto& c : listener_.connections()) n += c.bytes.find("STATE_UPDATE") != std::string::npos;
        return n;
    }
    // The number of requests once the listener has had time to take them.
    int state_updates_after(int expected) {
        // Polls for up to 50 x 10 ms and leaves as soon as the expected number is there. The
        // further 50 ms gives a surplus request time to arrive, so that one too many is noticed as
        // well as one too few.
        for (int i = 0; i < 50 && state_updates() < expected; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);
        return state_updates();
    }
    // A reference into the model: writing through it bypasses the tab's own setters, which lets a
    // test prepare a state without going through the code under test.
    json& leds() { return host_->model().deck.led_state; }
    // The events are run after the click so that work posted by its handler is done before the
    // caller checks anything.
    void click(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(w, b, {}, at);
        QApplication::processEvents();
    }
    // Slot 0 is hit 2 px inside its left edge. The other slots are stripes with 1 px between them,
    // so slot 2 lies at stripes_start + stripe_width + 2, one pixel inside the second stripe.
    static QPoint on_slot(MultiColorButton* b, int slot) {
        const auto g = b->slot_geometry();
        const int x = slot == 0 ? g.left + 2 : g.stripes_start + (slot - 1) * (g.stripe_width + 1) + 1;
        return {x, b->height() / 2};
    }
    // Needs an open palette. The object name is matched exactly, so the colour must be spelled as
    // the palette spells it, with upper-case hex digits.
    QWidget* swatch(const std::string& colour) {
        return tab_->_palette_popup->findChild<QWidget*>(QString::fromStdString("swatch_" + colour));
    }

    testing::TempDir root_;
    testing::FakeListener listener_;
    testing::ClosedTcpPort closed_;
    std::unique_ptr<TestHost> host_;
    std::unique_ptr<DeckTab> tab_;
};

TEST_F(DeckTabTest, OnlySlotOneOfAnUnpulsedLedReachesTheServiceWhileConnected) {
    start();
    // Taken after start(), so requests made while the tab was being built do not count.
    const int before = state_updates();
    tab_->_set_slot_color("P1_A", 0, {255, 0, 0});
    EXPECT_EQ(state_updates_after(before + 1), before + 1);
    // Slot index 0 is also kept under "primary", and slot index 1 under "secondary".
    EXPECT_EQ(leds()["P1_A"]["primary"], json::parse("[255,0,0]"));
    EXPECT_EQ(tab_->buttons.at("P1_A")->colors()[0], "#ff0000");

    // Three writes that must stay local: two to slots other than the first, and one to the first
    // slot of an LED that pulses.
    tab_->_set_slot_color("P1_A", 1, {0, 255, 0});
    tab_->_set_slot_color("P1_A", 3, {0, 0, 255});
    leds()["P1_B"]["pulse"] = true;
    tab_->_set_slot_color("P1_B", 0, {1, 2, 3});
    // The total is the same as before these writes. It is already reached, so the polling ends at
    // once and only the 50 ms for surplus requests passes.
    EXPECT_EQ(state_updates_after(before + 1), before + 1);
    EXPECT_EQ(leds()["P1_A"]["secondary"], json::parse("[0,255,0]"));
    EXPECT_EQ(leds()["P1_B"]["primary"], json::parse("[1,2,3]"));
}

TEST_F(DeckTabTest, NothingIsSentWithoutAConnection) {
    start(/*service=*/false);
    tab_->_set_slot_color("P1_A", 0, {255, 0, 0});
    // With 0 expected the polling loop does not run at all; the fixed 50 ms is the whole wait. The
    // state must take the colour all the same.
    EXPECT_EQ(state_updates_after(0), 0);
    EXPECT_EQ(leds()["P1_A"]["colors"][0], json::parse("[255,0,0]"));
}

TEST_F(DeckTabTest, AThemeSwatchPaletteClickSetsEveryLedOfTheCardOneRequestEach) {
    start();
    auto* theme = tab_->pulse_controls.at("GROUP_P1_A").theme_btn.data();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(tab_->pulse_controls.at("GROUP_P1_A").buttons.size(), 7u);  // six buttons and START
    // The baseline comes before the click that opens the palette, so a request sent merely by
    // opening it would spoil the total of seven.
    const int before = state_updates();
    click(theme, on_slot(theme, 0));
    ASSERT_TRUE(tab_->_palette_popup);
    click(swatch("#FF3B30"), {5, 5});
    EXPECT_EQ(state_updates_after(before + 7), before + 7);
    // FF, 3B and 30 are 255, 59 and 48. Three LEDs stand for the card, START among them because it
    // belongs to the same group.
    for (const char* n : {"P1_A", "P1_Z", "P1_START"}) EXPECT_EQ(leds()[n]["primary"], json::parse("[255,59,48]")) << n;
    EXPECT_EQ(theme->colors()[0], "#ff3b30");
    QApplication::processEvents();
    EXPECT_FALSE(tab_->_palette_popup);
}

TEST_F(DeckTabTest, ClicksPickTheSlotUnderThePointerOrTheContextMenu) {
    start();
    auto* b = tab_->buttons.at("P1_B").data();
    click(b, on_slot(b, 2));
    ASSERT_TRUE(tab_->_palette_popup);
    // A QPointer turns null when its widget is destroyed, so the first popup can still be asked
    // about after it may be gone.
    QPointer<QWidget> first = tab_->_palette_popup;
    // A second popup closes the first.
    click(b, on_slot(b, 0));
    // Deferred deletions are delivered by hand, since processEvents alone may leave them waiting.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    ASSERT_TRUE(tab_->_palette_popup);
    EXPECT_NE(tab_->_palette_popup.data(), first.data());
    // The latest click was on slot 0, so the colour must land in colors[0] and not in slot 2, for
    // which the first popup was opened.
    click(swatch("#007AFF"), {5, 5});
    EXPECT_EQ(leds()["P1_B"]["colors"][0], json::parse("[0,122,255]"));

    // The free right end opens the LED menu.
    click(b, {b->width() - 4, b->height() / 2});
    // The menu must open without blocking, or click() would not return and the entries could not
    // be read here.
    ASSERT_TRUE(tab_->last_menu);
    std::vector<std::string> entries;
    // Separators are skipped, so a position in entries can differ from the position in actions().
    for (QAction* a : tab_->last_menu->actions())
        if (!a->isSeparator()) entries.push_back(a->text().toStdString());
    ASSERT_EQ(entries.size(), 18u);
    EXPECT_EQ(entries[0], "Edit P1_B Color 1 (Primary)");
    EXPECT_EQ(entries[3], "Edit P1_B Color 4");
    EXPECT_EQ(entries[4], "Assign FX");
    EXPECT_EQ(entries[5], "Copy Color 1");
    EXPECT_EQ(entries[17], "HARDWARE TEST");
    // Indexes the raw actions, which agrees with entries[4] only while no separator stands before
    // "Assign FX".
    QMenu* fx = tab_->last_menu->actions()[4]->menu();
    ASSERT_NE(fx, nullptr);
    // Actions count from 0 and labels from 1: index 2 is "Color 3 FX" and writes fx[2].
    QMenu* slot3 = fx->actions()[2]->menu();
    EXPECT_EQ(fx->actions()[2]->text(), "Color 3 FX");
    EXPECT_EQ(slot3->actions()[0]->text(), "NONE");
    EXPECT_EQ(slot3->actions()[1]->text(), "RAINBOW");
    slot3->actions()[1]->trigger();
    EXPECT_EQ(leds()["P1_B"]["fx"][2], "RAINBOW");
    EXPECT_EQ(host_->prompts.shown.back().text, "P1_B Color 3: RAINBOW");
    // NONE is stored as null, not as the word, although the prompt shows the word.
    slot3->actions()[0]->trigger();
    EXPECT_TRUE(leds()["P1_B"]["fx"][2].is_null());
    EXPECT_EQ(host_->prompts.shown.back().text, "P1_B Color 3: NONE");
    tab_->last_menu->close();
}

TEST_F(DeckTabTest, CopyAndPasteUseTheApplicationsOwnClipboard) {
    start();
    tab_->_paste_slot_color("P1_A", 0);  // nothing copied yet
    // Pasting with nothing copied must leave the record exactly at its defaults.
    EXPECT_EQ(leds()["P1_A"], led::default_led_record("P1_A"));
    tab_->_set_slot_color("P1_X", 1, {18, 52, 86});
    tab_->_copy_slot_color("P1_X", 1);
    // The clipboard holds hex text: 18, 52 and 86 are 12, 34 and 56. The paste below turns it back
    // into the same three numbers.
    EXPECT_EQ(tab_->color_clipboard, "#123456");
    tab_->_paste_slot_color("P2_Y", 3);
    EXPECT_EQ(leds()["P2_Y"]["colors"][3], json::parse("[18,52,86]"));
    tab_->_clear_slot_color("P2_Y", 3);
    // A cleared slot becomes black; it is not removed and not null.
    EXPECT_EQ(leds()["P2_Y"]["colors"][3], json::parse("[0,0,0]"));
}

TEST_F(DeckTabTest, ModeBoxesAreExclusiveAndEightButtonsFillFourRows) {
    start(true, json{{"buttons_per_player", 8}});
    auto& pc = tab_->pulse_controls.at("GROUP_P1_A");
    // The order matters: it is the order in which the grid is filled, row by row, with START last
    // and outside the grid.
    ASSERT_EQ(pc.buttons, (std::vector<std::string>{"P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P1_R1", "P1_L1",
                                                    "P1_START"}));
    // The grid: A B / C X / Y Z / R1 L1, START below it.
    auto* grid_owner = tab_->buttons.at("P1_A")->parentWidget();
    auto* grid = qobject_cast<QGridLayout*>(grid_owner->layout());
    ASSERT_NE(grid, nullptr);
    const char* expected[4][2] = {{"A", "B"}, {"C", "X"}, {"Y", "Z"}, {"R1", "L1"}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            auto* w = qobject_cast<MultiColorButton*>(grid->itemAtPosition(r, c)->widget());
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->text(), expected[r][c]);
        }
    EXPECT_GT(tab_->buttons.at("P1_START")->y(), grid_owner->y());
    EXPECT_NE(tab_->buttons.at("P1_START")->parentWidget(), grid_owner);

    QCheckBox* pls = pc.mode_vars.at("PULSE");
    QCheckBox* rnbw = pc.mode_vars.at("RAINBOW");
    // 6 px from the left at half height aims at the box itself.
    click(pls, {6, pls->height() / 2});
    EXPECT_EQ(leds()["P1_C"]["fx_mode"], "PULSE");
    // Choosing a second mode must clear the first box and rewrite each LED of the card, START
    // included.
    click(rnbw, {6, rnbw->height() / 2});
    EXPECT_FALSE(pls->isChecked());
    EXPECT_TRUE(rnbw->isChecked());
    for (const auto& n : pc.buttons) {
        EXPECT_EQ(leds()[n]["fx_mode"], "RAINBOW") << n;
        EXPECT_EQ(leds()[n]["pulse"], false) << n;
    }
    // Clicking the checked box again turns the mode off: the LEDs go back to null and the card has
    // no current mode.
    click(rnbw, {6, rnbw->height() / 2});
    EXPECT_TRUE(leds()["P1_A"]["fx_mode"].is_null());
    EXPECT_FALSE(pc.current_mode);
}

TEST_F(DeckTabTest, ARedrawGivesTheCardItsFirstLedsSpeedOnlyWhenTheShownValueChanges) {
    start();
    // P1_A is the card's first LED, so its 2.0 is what the card shows. The redraw changes the
    // shown value and thereby carries 2.0 to P1_B, replacing 0.5.
    leds()["P1_A"]["speed"] = 2.0;
    leds()["P1_B"]["speed"] = 0.5;
    leds()["P1_A"]["fx_mode"] = "STROBE";
    tab_->refresh_gui_from_state();
    EXPECT_EQ(leds()["P1_B"]["speed"], 2.0);
    auto& pc = tab_->pulse_controls.at("GROUP_P1_A");
    EXPECT_TRUE(pc.mode_vars.at("STROBE")->isChecked());
    EXPECT_EQ(pc.current_mode, "STROBE");
    // P1_A still has 2.0, so the second redraw leaves the shown value alone and P1_B keeps its own
    // 0.5.
    leds()["P1_B"]["speed"] = 0.5;
    tab_->refresh_gui_from_state();
    EXPECT_EQ(leds()["P1_B"]["speed"], 0.5);
}

TEST_F(DeckTabTest, LoadMapChecksTheWholeFileAndSaveMapReportsAFailedWrite) {
    start();
    const auto cfg = host_->model().paths.config_file;
    // A marker text: if it is still there after a load, the load did not touch the file that
    // remembers the last profile.
    testing::write_text(cfg, "/somewhere/else.json");
    const json before = leds();
    const auto bad = root_ / "bad.json";
    // P1_A is valid here, but P1_B has a colour of two numbers. P1_A must stay unchanged too,
    // which shows that the file is checked before any of it is applied.
    testing::write_text(bad, R"({"leds": {"P1_A": {"primary": [9, 9, 9]}, "P1_B": {"colors": [[1, 2]]}}})");
    // The scripted file dialog takes its answer from this queue, so the path has to be pushed
    // before the call that asks for it.
    host_->prompts.files.push_back(bad.string());
    tab_->load_profile();
    EXPECT_EQ(leds(), before);
    EXPECT_EQ(testing::read_text(cfg), "/somewhere/else.json");
    ASSERT_EQ(host_->prompts.shown.back().title, "Error");
    EXPECT_NE(host_->prompts.shown.back().text.find(bad.string()), std::string::npos);

    const auto good = root_ / "good.json";
    // This file has no "leds" wrapper and names only "primary"; both are accepted, and the primary
    // colour ends up in colors[0].
    testing::write_text(good, R"({"P1_A": {"primary": [9, 9, 9]}})");
    host_->prompts.files.push_back(good.string());
    tab_->load_profile();
    EXPECT_EQ(leds()["P1_A"]["colors"][0], json::parse("[9,9,9]"));
    EXPECT_EQ(tab_->buttons.at("P1_A")->colors()[0], "#090909");
    EXPECT_EQ(testing::read_text(cfg), good.string());
    EXPECT_EQ(host_->prompts.shown.back().title, "Loaded");

    // A save into a folder that cannot be written shows the reason, and nothing else changes.
    const auto blocked = root_ / "blocked";
    // A plain file standing where the folder should be makes the write fail whatever rights the
    // user running the tests has.
    testing::write_text(blocked, "a file, not a folder");
    host_->prompts.files.push_back((blocked / "mine.json").string());
    tab_->save_profile();
    EXPECT_EQ(host_->prompts.shown.back().title, "Error");
    // The error box being last is not enough: no success box may have been shown before it either.
    EXPECT_EQ(host_->prompts.count("Saved"), 0u);
    EXPECT_EQ(testing::read_text(cfg), good.string());

    // The name is given without an ending. The profile must be written as mine.json, and the
    // remembered path must carry the ending too.
    host_->prompts.files.push_back((root_ / "mine").string());
    tab_->save_profile();
    EXPECT_EQ(host_->prompts.shown.back().title, "Saved");
    EXPECT_EQ(host_->prompts.shown.back().text, "Profile Saved");
    const json saved = json::parse(testing::read_text(root_ / "mine.json"));
    EXPECT_EQ(saved["leds"].size(), leds().size());
    EXPECT_EQ(saved["leds"]["P1_A"], leds()["P1_A"]);
    EXPECT_EQ(testing::read_text(cfg), (root_ / "mine.json").string());
}

// A game loaded into the LED state by any tab (here the shared loader every
// list's selection handler uses) shows on the cards: the deck follows the
// change itself, nobody calls its redraw.
TEST_F(DeckTabTest, ALoadIntoTheLedStateByAnyTabRedrawsTheCards) {
    start();
    // No events are run between this call and the checks, so the redraw has to be finished when
    // the loader returns.
    _load_controls_into_vexilon_preview(*host_, json{{"P1_A", "#102030"}});
    // 10, 20 and 30 in hex are 16, 32 and 48.
    EXPECT_EQ(leds()["P1_A"]["primary"], json::array({16, 32, 48}));
    EXPECT_EQ(QString::fromStdString(tab_->buttons.at("P1_A")->colors()[0]).toLower(), "#102030");
}

}  // namespace
}  // namespace vx::app

