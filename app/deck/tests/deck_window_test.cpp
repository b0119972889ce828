// The VEXILON tab inside the real main window, in a temporary root.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QApplication>

#include "ArcadeGUI_V2.hpp"
#include "DeckTab.hpp"
#include "app_modules.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// Adds a request counter to the whole-window fixture. A test opens the window itself through
// start(), so it decides what is in the root beforehand.
class DeckWindow : public WholeWindowTest {
protected:
    void start() { open_window(); }
    int state_updates() const {
        int n = 0;
        // Counts connections that carry an update, not the updates within them.
        for (const auto& c : listener_.connections()) n += c.bytes.find("STATE_UPDATE") != std::string::npos;
        return n;
    }
};

TEST_F(DeckWindow, AFirstStartWritesAndLoadsTheDefaultProfile) {
    start();
    ASSERT_TRUE(gui_->initialized());
    ASSERT_TRUE(gui_->build_errors().empty());
    const auto profile = root_ / "data" / "profiles" / "default.json";
    const std::string text = testing::read_text(profile);
    ASSERT_FALSE(text.empty());
    // rfind from position 0 is a test for a prefix: "leds" must come first, indented by four
    // spaces.
    EXPECT_EQ(text.rfind("{\n    \"leds\": {\n        \"", 0), 0u);
    const json leds = json::parse(text)["leds"];
    // The profile covers 25 LEDs, more than the 17 that have a button on the cards.
    EXPECT_EQ(leds.size(), 25u);
    for (const auto& [name, record] : leds.items()) {
        std::vector<std::string> keys;
        for (const auto& [k, v] : record.items()) keys.push_back(k);
        // Compares the order as well as the names, so it needs a json type that keeps keys in the
        // order they were written.
        EXPECT_EQ(keys, (std::vector<std::string>{"primary", "secondary", "colors", "fx", "pulse", "speed"})) << name;
    }
    EXPECT_EQ(testing::read_text(root_ / "data" / "config" / "last_profile.cfg"), profile.string());

    // The cards in order, and a slot write reaching the service once.
    auto* tab = dynamic_cast<DeckTab*>(gui_->tab("main"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->buttons.size(), 17u);  // 7 + 3 + 7
    EXPECT_EQ(tab->player_mode_labels.at("P1")->text(), "MODE: UNKNOWN");
    // The connection is made before the baseline is read, so whatever connecting sends is left out
    // of the count.
    ASSERT_TRUE(gui_->session().model().service.cab->reconnect());
    const int before = state_updates();
    tab->_set_slot_color("P2_A", 0, {10, 20, 30});
    // Waits for the first new request, then 50 ms more to catch a duplicate.
    for (int i = 0; i < 50 && state_updates() == before; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(state_updates(), before + 1);
}

}  // namespace
}  // namespace vx::app
