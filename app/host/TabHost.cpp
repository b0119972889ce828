/*
 * Supplies the host answers that need complete types, and the shared path that loads a controls
 * map into the LED state and, on request, sends it to the hardware.
 */
#include "TabHost.hpp"

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "game_selection.hpp"
#include "guarded.hpp"
#include "led_state.hpp"
#include "lumora_launcher.hpp"

namespace vx::app {

EffectsServices& NullTabHost::effects() {
    // One stateless instance serves every null host.
    static NullEffectsServices none;
    return none;
}

bool NullTabHost::is_connected() {
    const auto& cab = model().service.cab;
    return cab && cab->is_connected();
}

StartupEntry NullTabHost::_refresh_lumora_startup_status() { return {}; }

void show_deck_preview(TabHost& host, const json& controls) {
    // Set before the load, so listeners to its announcements already find the lock on.
    host.model().modes.vyra_static_preview_lock = true;
    _load_controls_into_vexilon_preview(host, controls, false);
    Q_EMIT host.events().deck_frame_changed(nullptr);
}

void _load_controls_into_vexilon_preview(TabHost& host, const json& controls, bool apply_hardware,
                                         const json& modulation) {
    // A refused load also leaves the hardware untouched.
    if (!load_controls_into_deck(host.model(), host.events(), controls, modulation)) return;
    if (apply_hardware) host.apply_settings_to_hardware();
}

}  // namespace vx::app
