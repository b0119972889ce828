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
#include "app_modules.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "whole_window_test.hpp"

namespace vx::app {

namespace fs = std::filesystem;

class SelfTestWindow : public WholeWindowTest {
protected:
    void SetUp() override {
        WholeWindowTest::SetUp();
        listener_.set_reply(R"({"service": "Lumora", "status": "ok"})");
        data_ = root_.path() / "data";
    }
    void start() {
        open_window();
        window_->resize(1200, 800);
        window_->show();
        QApplication::processEvents();
        auto* tab = dynamic_cast<ControllerConfigTab*>(gui_->tab("controller"));
        ASSERT_NE(tab, nullptr);
        runner_ = tab->dev_smoke_runner();
        ASSERT_NE(runner_, nullptr);
        runner_->print = [](const std::string&) {};
    }
    void press(Qt::Key key) { QTest::keyClick(window_, key, Qt::ControlModifier | Qt::ShiftModifier); }
    json db_on_disk() const { return json::parse(testing::read_text(data_ / "games" / "VX_GameData_V3.json")); }

    fs::path data_;
    selftest::DevSmokeRunner* runner_ = nullptr;
};

}  // namespace vx::app
