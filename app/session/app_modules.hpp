#pragma once
// The parts of the desktop application that its rooms provide: the table of
// tabs and the windows the main window opens. The program entry fills it with
// what is linked (default_modules); tests put in their own.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "AppTab.hpp"

namespace vx::app {

using TabFactory = std::function<std::unique_ptr<AppTab>(TabHost&)>;

// One notebook tab.
struct TabSpec {
    std::string id;       // "main", "vyra", "gm", "fx_editor", "controller"
    std::string caption;  // the notebook's text
    std::string label;    // names the tab in failure reports ("Game Manager tab")
    // The title of the tab opened as a window of its own; empty: it has none.
    std::string single_window_title;
    TabFactory factory;   // empty: the tab is not part of this build
};

// A window built on a top-level window the main window created (it titles
// and sizes that window itself); an empty function means missing.
using WindowBuilder = std::function<void(QWidget* top_level)>;
// The same for a window that works on the application's shared state.
using HostedWindowBuilder = std::function<void(QWidget* top_level, TabHost& host)>;

struct AppModules {
    // In notebook order; the first is the VEXILON tab, part of the main set-up.
    std::vector<TabSpec> tabs;

    WindowBuilder help_window;          // VexilonHelp; empty: "QNHelp not found."
    HostedWindowBuilder game_manager_window;  // StableQuesselManager; empty: "VXGameManager not found."
    bool virtual_deck = false;          // VXConsoleEmulator with the LayoutDesigner
    bool led_tests = false;             // ArcadeTester

    TabSpec* find(const std::string& id);
    const TabSpec* find(const std::string& id) const;
};

// Everything this build links: the program's room (app/main), which links the
// tabs, defines it; nothing below the tabs calls it.
AppModules default_modules();

}  // namespace vx::app
