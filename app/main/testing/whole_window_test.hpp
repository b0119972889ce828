#pragma once
// The real main window in a temporary application root, with a loopback
// listener on the service's port and scripted dialog answers: the base of the
// tests that drive the whole window. A test writes its own settings or
// replies before open_window when it needs others.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "ArcadeGUI_V2.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "fake_listener.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"
#include "vx_theme.hpp"

namespace vx::app {

class WholeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        setenv("LUMORA_PORT", std::to_string(listener_.port()).c_str(), 1);
        write_settings(R"({"skip_splash": true, "auto_launch_lumora": false})");
    }
    void TearDown() override {
        gui_.reset();
        session_.reset();
        delete window_.data();
        QApplication::processEvents();
        unsetenv("LUMORA_PORT");
        COLORS = builtin_colors();
    }
    void write_settings(const std::string& text) {
        vx::testing::write_text(root_ / "data" / "config" / "vx_settings.json", text);
    }
    void open_window(AppModules modules = default_modules()) {
        window_ = new QWidget();
        // One session at a time, and no window without its session.
        gui_.reset();
        session_.reset();
        session_ = std::make_unique<AppSession>(std::move(modules), Components{});
        gui_ = std::make_unique<ArcadeGUI_V2>(window_, *session_);
        gui_->set_dialogs(&dialogs_);
        QApplication::processEvents();
        // The FX library read at start-up in, and what its arrival shows.
        session_->model().effects.fx_library_now();
    }
    // The window with the VEXILON tab and one other.
    static AppModules main_tab_and(const std::string& id) {
        AppModules modules = default_modules();
        std::erase_if(modules.tabs, [&](const TabSpec& t) { return t.id != "main" && t.id != id; });
        return modules;
    }
    // Without the EMULATOR tab's designer, which shows a toolkit box at
    // start-up when the build has no board picture.
    static AppModules without_designer() {
        AppModules modules = default_modules();
        modules.find("vyra")->factory = nullptr;
        return modules;
    }

    vx::testing::TempDir root_;
    vx::testing::FakeListener listener_;
    ScriptedDialogs dialogs_;
    QPointer<QWidget> window_;
    std::unique_ptr<AppSession> session_;
    std::unique_ptr<ArcadeGUI_V2> gui_;
};

}  // namespace vx::app
