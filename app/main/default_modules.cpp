/*
 * Supplies the table of modules that main hands to both the smoke check and the real session.
 * Building the table constructs no tab: a row only carries a factory, and a tab comes into being
 * when that factory is called with its host.
 */
#include "app_modules.hpp"

#include "ControllerConfigTab.hpp"
#include "DeckTab.hpp"
#include "EmulatorTab.hpp"
#include "FxEditorTab.hpp"
#include "GameManagerTab.hpp"
#include "VexilonHelp.hpp"
#include "VXGameManager.hpp"

namespace vx::app {

namespace {

// The lambda captures nothing, so it may outlive this call; every call of it makes a new T.
template <class T>
TabFactory factory_of() {
    return [](TabHost& host) { return std::make_unique<T>(host); };
}

}  // namespace

AppModules default_modules() {
    AppModules m;
    m.tabs = {
        {"main", "VEXILON", "VEXILON tab", "", factory_of<DeckTab>()},
        {"vyra", "EMULATOR", "Emulator/Designer tab", "VEXILON - EMULATOR", factory_of<EmulatorTab>()},
        {"gm", "GAME MANAGER", "Game Manager tab", "", factory_of<GameManagerTab>()},
        {"fx_editor", "FX EDITOR", "FX Editor tab", "VEXILON - FX EDITOR", factory_of<FxEditorTab>()},
        {"controller", "CONTROLLER CONFIG", "Controller Config tab", "VEXILON - CONTROLLER CONFIG",
         factory_of<ControllerConfigTab>()},
    };
    m.game_manager_window = open_stable_quessel_manager;
    m.help_window = open_vexilon_help;
    m.led_tests = true;
    m.virtual_deck = true;
    return m;
}

}  // namespace vx::app
