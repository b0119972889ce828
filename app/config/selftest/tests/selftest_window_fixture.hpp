#pragma once
// The self-test in the real main window, in a temporary root with a small
// game database; a loopback listener stands in for the service unless a test
// points the window at the real one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "ArcadeGUI_V2.hpp"
#include "ControllerConfigTab.hpp"
#include "DevSmokeRunner.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "fake_listener.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace fs = std::filesystem;

class SelfTestWindow : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        listener_.set_reply(R"({"service": "Lumora", "status": "ok"})");
        setenv("LUMORA_PORT", std::to_string(listener_.port()).c_str(), 1);
        data_ = root_.path() / "data";
        testing::write_text(data_ / "config" / "vx_settings.json",
                            R"({"skip_splash": true, "auto_launch_lumora": false})");
    }
    void start() {
        window_ = new QWidget();
        gui_ = std::make_unique<ArcadeGUI_V2>(window_, std::string(), default_modules(), Components{});
        gui_->set_dialogs(&dialogs_);
        window_->resize(1200, 800);
        window_->show();
        QApplication::processEvents();
        auto* tab = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
        ASSERT_NE(tab, nullptr);
        runner_ = tab->dev_smoke_runner();
        ASSERT_NE(runner_, nullptr);
        runner_->print = [](const std::string&) {};
    }
    void TearDown() override {
        gui_.reset();
        delete window_.data();
        QApplication::processEvents();
        unsetenv("LUMORA_PORT");
        COLORS = builtin_colors();
    }
    void press(Qt::Key key) { QTest::keyClick(window_, key, Qt::ControlModifier | Qt::ShiftModifier); }
    json db_on_disk() const { return json::parse(testing::read_text(data_ / "games" / "VX_GameData_V3.json")); }

    testing::TempDir root_;
    testing::FakeListener listener_;
    ScriptedDialogs dialogs_;
    fs::path data_;
    QPointer<QWidget> window_;
    std::unique_ptr<ArcadeGUI_V2> gui_;
    selftest::DevSmokeRunner* runner_ = nullptr;
};

}  // namespace vx::app
