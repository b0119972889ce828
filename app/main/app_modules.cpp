#include "app_modules.hpp"

#include "ControllerConfigTab.hpp"
#include "DeckTab.hpp"
#include "EmulatorTab.hpp"
#include "FxEditorTab.hpp"
#include "GameManagerTab.hpp"

namespace vx {

AppModules default_modules() {
    AppModules m;
    m.deck_tab = [](ArcadeGUI_V2& gui, AppState& state) { return std::make_unique<DeckTab>(gui, state); };
    m.emulator_tab = [](ArcadeGUI_V2& gui, AppState& state) { return std::make_unique<EmulatorTab>(gui, state); };
    m.game_manager_tab = [](ArcadeGUI_V2& gui, AppState& state) {
        return std::make_unique<GameManagerTab>(gui, state);
    };
    m.fx_editor_tab = [](ArcadeGUI_V2& gui, AppState& state) { return std::make_unique<FxEditorTab>(gui, state); };
    m.controller_tab = [](ArcadeGUI_V2& gui, AppState& state) {
        return std::make_unique<ControllerConfigTab>(gui, state);
    };
    // Not part of this build yet: the help window, the standalone game manager
    // window, the virtual deck and the LED test routines.
    return m;
}

}  // namespace vx
