#pragma once
// The parts of the desktop application that its subsystems provide: the tab
// classes and the windows the main window opens. The program entry fills it
// with what is linked (default_modules); tests put in their own.

#include <functional>
#include <memory>

#include <QWidget>

#include "seams.hpp"

namespace vx {

class DeckTab;

template <class T>
using TabFactory = std::function<std::unique_ptr<T>(ArcadeGUI_V2&, AppState&)>;

// A window built on a top-level window the main window created (it titles
// and sizes that window itself); nullptr from an empty function means missing.
using WindowBuilder = std::function<void(QWidget* top_level)>;

struct AppModules {
    TabFactory<AppTab> deck_tab;
    TabFactory<EmulatorServices> emulator_tab;
    TabFactory<GameManagerServices> game_manager_tab;
    TabFactory<FxEditorServices> fx_editor_tab;
    TabFactory<ConfigServices> controller_tab;

    WindowBuilder help_window;          // VexilonHelp; empty: "QNHelp not found."
    WindowBuilder game_manager_window;  // StableQuesselManager; empty: "VXGameManager not found."
    bool virtual_deck = false;          // VXConsoleEmulator with the LayoutDesigner
    bool led_tests = false;             // ArcadeTester
};

// Everything this build links.
AppModules default_modules();

}  // namespace vx
