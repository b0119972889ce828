// The EMULATOR tab in the real main window, in a temporary root: a game
// chosen in another tab moves the tab's game list to it and loads it on the
// virtual deck as a still preview, with the effects engine held still.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "ArcadeGUI_V2.hpp"
#include "EmulatorApp.hpp"
#include "EmulatorTab.hpp"
#include "ScriptedDialogs.hpp"
#include "VirtualLED.hpp"
#include "app_modules.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
namespace vt = vx::testing;

class EmulatorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        // Nothing listens on the service's port: the client stays disconnected.
        setenv("LUMORA_PORT", std::to_string(held_.port()).c_str(), 1);
        fs::create_directories(root_ / "assets");
        for (const char* f : {"Consol.png", "layout.json"})
            fs::copy_file(vt::build_root() / "assets" / f, root_ / "assets" / f);
        fs::create_directories(root_ / "data" / "config");
        vt::write_text(root_ / "data" / "config" / "vx_settings.json",
                       R"({"skip_splash": true, "auto_launch_lumora": false})");
        fs::create_directories(root_ / "data" / "games");
        vt::write_text(root_ / "data" / "games" / "VX_GameData_V3.json",
                       R"({"mk": {"profile": {}}, "sf2": {"profile": {"lighting_policy": "FORCE"}}})");
    }
    void TearDown() override {
        gui_.reset();
        delete window_.data();
        QApplication::processEvents();
        unsetenv("LUMORA_PORT");
        COLORS = builtin_colors();
    }

    vt::TempDir root_;
    vt::ClosedTcpPort held_;
    ScriptedDialogs dialogs_;
    QPointer<QWidget> window_;
    std::unique_ptr<ArcadeGUI_V2> gui_;
};

TEST_F(EmulatorWindow, AGameChosenInTheGameManagerIsLoadedOnTheDeckAsAStillPreview) {
    window_ = new QWidget();
    gui_ = std::make_unique<ArcadeGUI_V2>(window_, std::string(), default_modules(), Components{});
    gui_->set_dialogs(&dialogs_);
    QApplication::processEvents();
    ASSERT_TRUE(gui_->initialized());
    EXPECT_TRUE(gui_->build_errors().empty());
    auto* tab = dynamic_cast<EmulatorTab*>(gui_->tab("vyra"));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(tab->has_virtual_deck());
    EXPECT_EQ(&gui_->vyra(), static_cast<EmulatorServices*>(tab));

    // Two choices in a row, so the start-up's own selection cannot pass for one.
    gui_->select_game("mk", "gm");
    EXPECT_EQ(tab->vyra_last_rom(), "mk");
    gui_->model().modes.vyra_static_preview_lock = false;
    gui_->select_game("SF2", "gm");
    EXPECT_EQ(tab->vyra_last_rom(), "sf2");
    ASSERT_EQ(tab->vyra_listbox()->selectedItems().size(), 1);
    EXPECT_EQ(tab->vyra_game_meta()->text().toStdString(),
              "ROM: sf2 | Controller: ARCADE_PANEL | Policy: FORCE | Default FX: NONE | Events: NONE");
    // A still preview: the engine stays still until APPLY FX, APPLY ANIM or a sequence.
    EXPECT_TRUE(gui_->model().modes.vyra_static_preview_lock);
    // A game without stored colours shows the admin defaults on the deck.
    ASSERT_NE(tab->vyra_emulator()->led("REWIND"), nullptr);
    EXPECT_EQ(tab->vyra_emulator()->led("REWIND")->colour(), "#ff0000");
    EXPECT_EQ(tab->vyra_emulator()->led("P2_START")->colour(), "#00ff00");
}

}  // namespace
}  // namespace vx::app
