// What paints the virtual deck besides clicks, stored colours and the
// simulated events: pushed snapshots and the hardware pull.

#include "EmulatorApp.hpp"

namespace vx::app {

// An LED whose id the snapshot lacks is still repainted, from a null entry, so no colour of an
// earlier snapshot lingers. A snapshot that is not an object leaves the deck untouched.
void EmulatorApp::apply_snapshot(const json& snapshot) {
    if (leds().empty() || !snapshot.is_object()) return;
    for (auto& [id, led] : leds()) {
        const auto it = snapshot.find(id);
        const std::optional<Rgb> colour = snapshot_entry_colour(it == snapshot.end() ? nullptr : &*it);
        led->set_color(colour ? std::optional<std::string>(_rgb_to_hex(*colour)) : std::nullopt);
    }
    _stop_pulse_loop();
}

void EmulatorApp::_stop_pulse_loop() { pulse_timer_.stop(); }

// Without a snapshot callback the pull never starts.
void EmulatorApp::_schedule_hw_sync() {
    if (!hw_snapshot_) return;
    hw_sync_timer_.start(120);
}

void EmulatorApp::_sync_from_hw_state() {
    hw_sync_timer_.stop();
    if (!hw_snapshot_) return;
    json map = json::object();
    // If the callback fails, `map` stays an empty object and the deck falls back to the game's
    // stored colours below.
    failures_.guarded("hw_snapshot", [&] { map = hw_snapshot_(); });
    if (!map.is_object()) map = json::object();
    failures_.guarded("hardware pull", [&] {
        bool any_record = false;
        for (const auto& v : map)
            if (v.is_object()) {
                any_record = true;
                break;
            }
        // One object among the values makes the whole map a snapshot. Otherwise an empty map shows
        // stored colours, and a map of plain values is parsed entry by entry.
        if (!map.empty() && any_record) {
            apply_snapshot(map);
        } else if (!leds().empty()) {
            for (auto& [id, led] : leds()) {
                std::optional<std::string> colour;
                if (map.empty()) {
                    if (const auto p = profile_colors_.find(id); p != profile_colors_.end()) colour = p->second;
                } else if (const auto e = map.find(id); e != map.end()) {
                    colour = _parse_hw_color(*e);
                }
                led->set_color(colour);
            }
        }
    });
    // Re-armed outside the guarded blocks, so a failed pull does not end the polling.
    _schedule_hw_sync();
}

}  // namespace vx::app
