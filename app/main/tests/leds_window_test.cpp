// The main window's LED commands in the real window: BTN TEST with its input
// test window, and the LED TEST menu.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "DeckTab.hpp"
#include "FxEditorTab.hpp"
#include "button_assignments.hpp"
#include "ModernButton.hpp"
#include "MultiColorButton.hpp"
#include "app_modules.hpp"
#include "input_test_window.hpp"
#include "led_state.hpp"
#include "vx/app_paths.hpp"
#include "vx/text.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// The settings go to disk before a test calls start(), since the window takes them in while it
// opens. With skip_splash set, the window body is already built when open_window() returns, so a
// test can reach tabs and buttons at once.
class LedsWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        write_settings(R"({"skip_splash": true, "auto_launch_lumora": false, "effects_enabled": false})");
    }
    // The window without the EMULATOR tab, whose designer wants its pictures.
    static AppModules modules_without_emulator() {
        // Tabs are picked out by id, not by caption, and only this local copy of the module list
        // is changed.
        AppModules m = default_modules();
        std::erase_if(m.tabs, [](const TabSpec& t) { return t.id == "vyra"; });
        m.virtual_deck = false;
        return m;
    }
    // ASSERT_TRUE returns from start() alone on failure, not from the test that called it.
    void start(AppModules modules = modules_without_emulator()) {
        open_window(std::move(modules));
        ASSERT_TRUE(gui_->initialized());
    }
    // Looks a button up by its exact visible caption and gives the first match, or null when none
    // has it, so callers assert the result before they click.
    ModernButton* tool(const std::string& caption) const {
        for (auto* b : gui_->utilities_bar()->findChildren<ModernButton*>())
            if (b->text() == caption) return b;
        return nullptr;
    }
    std::vector<json> state_updates() const { return listener_.state_updates(); }
    // Runs the event loop until `done` or the limit.
    static bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
        // The condition is tested before any event is handled, so one that already holds returns
        // at once. It is asked again after the loop, which lets a change made in the last round
        // still count. It therefore runs many times and must not alter what it checks.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
};

TEST_F(LedsWindow, BtnTestOpensOneInputTestWindowAndClosingItRunsApply) {
    start();
    AppState& s = gui_->session().model();
    ASSERT_TRUE(s.service.cab->reconnect());
    // Set by hand so that the check after the click proves that opening the test window clears it.
    s.modes.animating = true;
    ModernButton* btn = tool("BTN TEST");
    ASSERT_NE(btn, nullptr);
    QTest::mouseClick(btn, Qt::LeftButton);
    // The QPointer turns null when the window is destroyed, which is what the wait after close()
    // looks for.
    QPointer<InputTestWindow> w = gui_->windows().test_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(s.modes.test_window_open);
    EXPECT_FALSE(s.modes.animating);
    // An update without entries does not count as white; otherwise the loop would find nothing
    // wrong with it and the wait would end too early.
    const auto all_white = [](const json& data) {
        for (const auto& [name, colour] : data.items())
            if (colour != "255,255,255") return false;
        return !data.empty();
    };
    EXPECT_TRUE(pump_until([&] {
        const auto u = state_updates();
        return !u.empty() && all_white(u.back());
    })) << "the deck lights white";

    QTest::mouseClick(btn, Qt::LeftButton);
    EXPECT_EQ(gui_->windows().test_window(), w.data()) << "a second press raises the open window";

    // Counted before the close, so that the wait below accepts only an update sent after it and
    // not one left from the white phase.
    const std::size_t before = state_updates().size();
    w->close();
    EXPECT_TRUE(pump_until([&] { return w.isNull(); }));
    EXPECT_EQ(gui_->windows().test_window(), nullptr);
    EXPECT_FALSE(s.modes.test_window_open);
    // The expected value is taken from the deck's own state and put in the form the updates use,
    // such as "255,255,255" for white.
    const std::string p1a = led::_format_rgb_slot(s.deck.led_state["P1_A"]["primary"]);
    EXPECT_TRUE(pump_until([&] {
        const auto u = state_updates();
        return u.size() > before && u.back()["P1_A"] == p1a && !all_white(u.back());
    })) << "APPLY gives the deck its own colours back";
}

TEST_F(LedsWindow, AllOffShowsTheVexilonCardsUnlit) {
    start();
    auto* deck = dynamic_cast<DeckTab*>(gui_->tab("main"));
    ASSERT_NE(deck, nullptr);
    gui_->select_tab("main");
    QPointer<MultiColorButton> card = deck->buttons["P1_A"];
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    // All four slots are made red, so the pixel count does not depend on how the card divides its
    // face between them.
    for (int slot = 0; slot < 4; ++slot) deck->_set_slot_color("P1_A", slot, {255, 0, 0});
    const auto red_pixels = [&] {
        const QImage shot = card->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Adds 1 for a strongly red pixel and 0 for any other. (255, 0, 0) counts; white
                // (255, 255, 255) does not, because its green is too high, and neither does a dark
                // blend such as (120, 0, 0).
                red += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return red;
    };
    // Without red to begin with, the later wait for zero red pixels would pass even if ALL OFF did
    // nothing.
    ASSERT_GT(red_pixels(), 0) << "the card shows its colours before";

    ModernButton* btn = tool("ALL OFF");
    ASSERT_NE(btn, nullptr);
    QTest::mouseClick(btn, Qt::LeftButton);
    // The wait is on the painted card, so changing the stored colours without a repaint would not
    // satisfy it.
    EXPECT_TRUE(pump_until([&] { return red_pixels() == 0; })) << "the card is redrawn unlit";
    EXPECT_EQ(card->colors()[0], "#000000");
}

// The profile restored at start is in every view of the LED state, the FX
// EDITOR's button grid among them, though that tab was built before it.
TEST_F(LedsWindow, TheFxEditorGridShowsTheProfileLoadedAtStart) {
    const auto profile = root_ / "data" / "profiles" / "mine.json";
    testing::write_text(profile, R"({"leds": {"P1_A": {"primary": [10, 20, 30], "secondary": [0, 0, 0],)"
                                 R"( "colors": [[10, 20, 30], [40, 50, 60], [0, 0, 0], [0, 0, 0]],)"
                                 R"( "fx": null, "pulse": false, "speed": 1.0}}})");
    // The config file holds the path of the profile to restore. Both files must exist before
    // start(), because the restore is part of starting.
    testing::write_text(root_ / "data" / "config" / "last_profile.cfg", profile.string());
    start();
    ASSERT_TRUE(gui_->build_errors().empty());
    ASSERT_EQ(gui_->session().model().deck.led_state["P1_A"]["primary"], json::array({10, 20, 30}));
    auto* fx = dynamic_cast<FxEditorTab*>(gui_->tab("fx_editor"));
    ASSERT_NE(fx, nullptr);
    // The grid of a hidden tab is brought up to date when the operator
    // opens it.
    gui_->select_tab("fx_editor");
    ASSERT_TRUE(fx->assignments().grid_buttons().count("P1_A"));
    const auto colours = [&] { return fx->assignments().grid_buttons().at("P1_A")->colors(); };
    // The profile's decimal parts appear here in hex: 10, 20, 30 is 0a, 14, 1e, and the second
    // colour 40, 50, 60 is 28, 32, 3c. Lower-casing keeps the check independent of the case of the
    // hex digits.
    EXPECT_TRUE(pump_until([&] { return to_lower(colours()[0]) == "#0a141e"; })) << colours()[0];
    EXPECT_EQ(to_lower(colours()[1]), "#28323c");
}

// The FX EDITOR's and the GAME MANAGER's button grids offer the VEXILON
// tab's LED menu for the button right-clicked.
TEST_F(LedsWindow, ARightClickOnAnotherTabsGridOpensTheVexilonLedMenu) {
    start();
    ASSERT_TRUE(gui_->build_errors().empty());
    auto* deck = dynamic_cast<DeckTab*>(gui_->tab("main"));
    ASSERT_NE(deck, nullptr);
    const struct {
        const char* tab;
        const char* button;
    } cases[] = {{"fx_editor", "P1_A"}, {"gm", "gm_grid_P1_B"}};
    for (const auto& c : cases) {
        gui_->select_tab(c.tab);
        auto* b = gui_->tab_frame(c.tab)->findChild<MultiColorButton*>(c.button);
        ASSERT_NE(b, nullptr) << c.tab;
        // A menu still open from before would satisfy the visibility check below without the right
        // click having done anything.
        if (deck->last_menu) deck->last_menu->close();
        QTest::mouseClick(b, Qt::RightButton, {}, QPoint(4, 4));
        ASSERT_TRUE(pump_until([&] { return deck->last_menu && deck->last_menu->isVisible(); })) << c.tab;
        // The LED name is the last four characters of the object name: "P1_A" stays whole, and
        // "gm_grid_P1_B" has 12 characters, so the cut at 8 leaves "P1_B".
        const std::string led = std::string(c.button).substr(std::string(c.button).size() - 4);
        EXPECT_EQ(deck->last_menu->actions()[0]->text().toStdString(), "Edit " + led + " Color 1 (Primary)") << c.tab;
        deck->last_menu->close();
    }
}

TEST_F(LedsWindow, LedTestOffersTheThreeRoutinesOrSaysTheTesterIsMissing) {
    start();
    gui_->windows().show_tester_menu(20, 20);
    QMenu* menu = gui_->windows().tester_menu();
    ASSERT_NE(menu, nullptr);
    // The text as the menu paints it: mnemonic markers taken out, "&&" shown
    // as "&"; no entry carries a keyboard mnemonic.
    std::vector<std::string> entries;
    for (QAction* a : menu->actions()) {
        entries.push_back(a->iconText().toStdString());
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Quick Sanity Test (Pin 1 & 17)", "Pin Finder (Cycle RGBW)",
                                                 "Attract Mode (Rainbow)"}));
    menu->close();
    // The first application object and its window must be gone before start() opens a second pair
    // in the same test. If the window has already gone with gui_, the QPointer is null and the
    // delete does nothing.
    gui_.reset();
    delete window_.data();

    AppModules without = modules_without_emulator();
    without.led_tests = false;
    start(without);
    gui_->windows().show_tester_menu();
    // The whole list is compared, so one error dialog must be shown and no other dialog of either
    // start may precede it.
    EXPECT_EQ(dialogs_.shown, (std::vector<ScriptedDialogs::Shown>{{"error", "Error", "ArcadeTester not found."}}));
}

}  // namespace
}  // namespace vx::app
