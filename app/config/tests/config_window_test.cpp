// The CONTROLLER CONFIG tab and the help window in the real main window, in a
// temporary root, with a loopback listener standing in for the service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "ControllerConfigTab.hpp"
#include "led_order.hpp"
#include "ModernButton.hpp"
#include "VexilonHelp.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "controller_config.hpp"
#include "app_settings.hpp"
#include "help_topics.hpp"
#include "gui_answer.hpp"
#include "lock_holder.hpp"
#include "save_queue.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

#include <sys/stat.h>

namespace vx::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::answer_time;
using testing::spin_until;

class ConfigWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        listener_.set_reply(R"({"service": "Lumora", "status": "ok"})");
    }
    void start() {
        open_window(without_designer());
        tab_ = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
    }
    void click(const std::string& name) {
        ModernButton* b = tab_->button(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    std::string text_of(const std::string& label) { return tab_->label(label)->text().toStdString(); }

    ControllerConfigTab* tab_ = nullptr;
};

TEST_F(ConfigWindow, TheTabBuildsInTheWindowWithItsSummaryAndTheLaunchersPanel) {
    start();
    ASSERT_TRUE(gui_->build_errors().empty());
    ASSERT_NE(tab_, nullptr);
    const std::string summary = text_of("controller_summary");
    for (const char* line : {"Buttons by player: P1:6, P2:6", "Extras: Trackball", "Estimated buttons: 15",
                             "Estimated axes: 4"})
        EXPECT_NE(summary.find(std::string(line) + "\n"), std::string::npos) << line;
    EXPECT_TRUE(summary.ends_with("\nEstimated dpads: 2")) << summary;
    // The deck's and the input test's per-player counts read the tab's live
    // fields, an unsaved edit included, and the loaded file once it is gone.
    const auto counted = [&] { return led::_configured_buttons_per_player(led::button_count_source(gui_->session().model().deck), json(1)); };
    EXPECT_EQ(counted(), 6);
    tab_->set_controller_var("buttons_per_player", "8");
    EXPECT_EQ(counted(), 8);
    EXPECT_NE(gui_->session().model().deck.controller_config.value("buttons_per_player", json()), json("8")) << "nothing saved";
#ifndef _WIN32
    EXPECT_EQ(text_of("lumora_startup_status_lbl"), "Unsupported");
    EXPECT_EQ(text_of("lumora_startup_cmd_var"), "Windows startup install is only available on Windows.");
    EXPECT_TRUE(tab_->button("INSTALL")->disabled());
    EXPECT_TRUE(tab_->button("REMOVE")->disabled());
#endif
    EXPECT_EQ(text_of("driver_port_label_var"), "(auto)");
    gui_->session().set_port("COM7");
    EXPECT_EQ(text_of("driver_port_label_var"), "COM7");
}

TEST_F(ConfigWindow, LayoutChoiceWithAPortReachesTheServiceAndSaysApplied) {
    start();
    gui_->session().model().service.port = "COM5";
    QComboBox* layouts = tab_->chooser("lumora_layout_var");
    const int at = layouts->findText("Dev Board (20 LEDs)");
    layouts->setCurrentIndex(at);
    Q_EMIT layouts->activated(at);
    EXPECT_EQ(tab_->controller_status(), "Lumora LED layout applied.");
    bool seen = false;
    for (const auto& c : listener_.connections()) {
        // The window's own driver checks send bare requests; the layout's carries its count.
        if (c.bytes.find("led_count") == std::string::npos) continue;
        seen = true;
        EXPECT_EQ(json::parse(c.bytes), (json{{"command", "RECONNECT_DRIVER"}, {"driver_port", "COM5"},
                                              {"driver_baud", 230400}, {"led_count", 20}, {"pinmap", "DEV20"}}));
    }
    EXPECT_TRUE(seen);
}

TEST_F(ConfigWindow, FirmwareStartsTheBrowserFoundOnTheSearchPath) {
    const fs::path bin = root_ / "bin";
    const fs::path seen = root_ / "opened.txt";
    testing::write_text(bin / "firefox", "#!/bin/sh\necho \"$@\" > '" + seen.string() + "'\n");
    ::chmod((bin / "firefox").c_str(), 0755);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    const std::string page = "https://boards.test/vyra";
    write_settings(json{{"skip_splash", true}, {"auto_launch_lumora", false}, {VYRA_FIRMWARE_KEY, page}}.dump());
    start();
    click("FIRMWARE...");
    for (int i = 0; i < 100 && testing::read_text(seen).empty(); ++i) std::this_thread::sleep_for(20ms);
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(testing::read_text(seen), page + "\n");
    EXPECT_EQ(dialogs_.count("Firmware"), 0u);
}

// The tab and its Ctrl+Shift+C window are two views of one settings store:
// each writes only the switch it changed, and each shows the other's change.
TEST_F(ConfigWindow, ASwitchChangedInTheWindowAndAnotherInTheTabAreBothInTheFile) {
    start();
    ASSERT_NE(tab_, nullptr);
    gui_->windows().open_window(HostWindow::controller_config);
    ArcadeGUI_V2* sub = gui_->windows().sub_window_gui("controller");
    ASSERT_NE(sub, nullptr);
    auto* window_tab = dynamic_cast<ControllerConfigTab*>(sub->tab("controller"));
    ASSERT_NE(window_tab, nullptr);
    ASSERT_NE(window_tab, tab_);
    const fs::path file = root_ / "data" / "config" / "vx_settings.json";

    ASSERT_TRUE(window_tab->check("tray_enabled")->isChecked());
    window_tab->check("tray_enabled")->setChecked(false);
    EXPECT_FALSE(tab_->check("tray_enabled")->isChecked());  // the tab follows the store
    ASSERT_FALSE(tab_->check("skip_startup_sound")->isChecked());
    tab_->check("skip_startup_sound")->setChecked(true);
    EXPECT_TRUE(window_tab->check("skip_startup_sound")->isChecked());

    const json saved = json::parse(testing::read_text(file));
    EXPECT_EQ(saved["tray_enabled"], false);
    EXPECT_EQ(saved["skip_startup_sound"], true);
    EXPECT_EQ(saved["skip_splash"], true);  // written by nobody here, kept
    EXPECT_FALSE(saved.contains("fx_editor_video_enabled"));  // nobody changed it
    EXPECT_EQ(gui_->session().model().settings.values["tray_enabled"], false);
}

// Another program holding a file's writer lock (a stopped service, a hung
// tool) while the window saves.
class ConfigWindowWithLock : public ConfigWindow {
protected:
    void TearDown() override {
        ConfigWindow::TearDown();
        set_file_lock_wait(wait_);
    }
    static json file_json(const fs::path& file) {
        const JsonLoad l = _safe_load_json(file);
        return l.ok ? l.value : json::object();
    }
    void toggle(const std::string& key) {
        QCheckBox* box = tab_->check(key);
        ASSERT_NE(box, nullptr) << key;
        box->setChecked(!box->isChecked());
    }
    const std::chrono::milliseconds wait_ = file_lock_wait();
};

// A switch and SAVE CONFIG that meet the lock say at once that they wait for
// the other program, naming the file, and the window keeps answering; once
// the lock is free the change is in the file and the status says "saved".
// Held past the bound, the status says the change was not saved and is kept,
// and the next save writes it.
TEST_F(ConfigWindowWithLock, ASaveThatMeetsAHeldLockWaitsOffTheWindowAndSaysWhatBecameOfIt) {
    start();
    ASSERT_NE(tab_, nullptr);
    const fs::path settings = root_ / "data" / "config" / "vx_settings.json";
    set_file_lock_wait(testing::WAIT_BOUND);
    {
        testing::ChildLockHolder other(root_.path(), settings);
        toggle("skip_startup_sound");
        EXPECT_EQ(tab_->controller_status(), save_waiting_text(settings));
        EXPECT_LT(answer_time(), testing::ANSWER_BOUND);
        EXPECT_FALSE(file_json(settings).contains("skip_startup_sound"));
        other.release();
        ASSERT_TRUE(spin_until([&] { return tab_->controller_status() == "App settings saved."; }))
            << tab_->controller_status();
    }
    EXPECT_EQ(file_json(settings)["skip_startup_sound"], true);

    // Refused: held past the bound, then a save of another switch.
    set_file_lock_wait(300ms);
    {
        testing::ChildLockHolder other(root_.path(), settings);
        toggle("tray_enabled");
        EXPECT_EQ(tab_->controller_status(), save_waiting_text(settings));
        ASSERT_TRUE(spin_until([&] { return tab_->controller_status() != save_waiting_text(settings); }));
        const std::string said = tab_->controller_status();
        EXPECT_TRUE(said.starts_with("Save failed: cannot save " + settings.string())) << said;
        EXPECT_TRUE(said.ends_with("The change is kept and goes into the next save.")) << said;
        EXPECT_FALSE(tab_->check("tray_enabled")->isChecked());
    }
    toggle("card_outlines_enabled");
    EXPECT_EQ(tab_->controller_status(), "App settings saved.");
    const json after = file_json(settings);
    EXPECT_EQ(after["tray_enabled"], false);
    EXPECT_EQ(after["card_outlines_enabled"], false);

    // SAVE CONFIG: the controller config file waits the same way.
    const fs::path config = root_ / "data" / "config" / "controller_config.json";
    set_file_lock_wait(testing::WAIT_BOUND);
    tab_->set_controller_var("controller_style", json("Bartop"));
    {
        testing::ChildLockHolder other(root_.path(), config);
        click("SAVE CONFIG");
        EXPECT_EQ(tab_->controller_status(), save_waiting_text(config));
        EXPECT_LT(answer_time(), testing::ANSWER_BOUND);
        other.release();
        ASSERT_TRUE(spin_until([&] { return tab_->controller_status() == "Saved."; })) << tab_->controller_status();
    }
    EXPECT_EQ(file_json(config)["controller_style"], "Bartop");
    EXPECT_EQ(gui_->session().model().deck.controller_config["controller_style"], "Bartop");
}

// The window's start-up writes of the three effects keys do not wait for a
// lock another program holds: the window is up while it still holds it, and
// the keys reach the file once it lets go.
TEST_F(ConfigWindowWithLock, AStartWithTheSettingsLockHeldShowsTheWindowWithoutWaiting) {
    const fs::path settings = root_ / "data" / "config" / "vx_settings.json";
    set_file_lock_wait(testing::WAIT_BOUND);
    testing::ChildLockHolder other(root_.path(), settings);
    const auto started = std::chrono::steady_clock::now();
    start();
    EXPECT_LT(std::chrono::steady_clock::now() - started, testing::WAIT_BOUND / 2);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(file_json(settings).contains("effects_seed"));
    other.release();
    ASSERT_TRUE(spin_until([&] { return file_json(settings).contains("effects_seed"); }));
    const json file = file_json(settings);
    for (const char* key : STARTUP_SETTINGS_KEYS) EXPECT_TRUE(file.contains(key)) << key;
    EXPECT_EQ(file["skip_splash"], true);
}

TEST_F(ConfigWindow, HelpIsPartOfTheBuildAndOpensOnTheFirstTopic) {
    std::ostringstream out;
    probe_components(default_modules(), out, false, false);
    EXPECT_EQ(out.str().find("QNHelp not found"), std::string::npos) << out.str();

    start();
    gui_->windows().show_help();
    QWidget* help = gui_->windows().sub_window("help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "VEXILON HELP");
    auto* viewer = help->findChild<VexilonHelp*>();
    ASSERT_NE(viewer, nullptr);
    viewer->copy_current_topic();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "1) Quick Start\n\n" + help_topics().front().body);
    // A second HELP raises the open window.
    gui_->windows().show_help();
    EXPECT_EQ(gui_->windows().sub_window("help"), help);
}

}  // namespace
}  // namespace vx::app
