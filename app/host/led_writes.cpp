/*
 * Stores one LED's slot colour in the deck state first, then mirrors slot 0 to the connected
 * hardware and the on-screen deck.
 */
#include "led_writes.hpp"

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "ServiceAdapter.hpp"
#include "led_state.hpp"
#include "vx/game_db.hpp"

namespace vx::app {

bool write_slot_colour(AppState& state, AppEvents& events, const std::string& name, int slot, const Rgb& rgb) {
    json& leds = state.deck.led_state;
    if (!led::set_slot(leds, name, slot, rgb)) return false;
    if (slot != 0) return true;
    auto& cab = state.service.cab;
    if (!cab || !cab->is_connected()) return true;
    if (json_truthy(leds[name].value("pulse", json(false)))) return true;
    // The colour is read back from the record, so hardware and event carry what was stored.
    const json colour = leds[name]["colors"][0];
    cab->set(name, colour);
    cab->show();
    Q_EMIT events.deck_frame_changed(json{{name, colour}});
    return true;
}

}  // namespace vx::app
