/*
 * Prepares a game's event bindings for display. _gm_build_effective_event_map() adds the bindings
 * implied by the profile's effect fields to a copy of the stored events, and
 * _format_event_summary_items() turns a map into sorted lines. The second adds no events itself,
 * so a caller that wants the implied ones must pass it the first one's result.
 */
#include "event_bindings.hpp"

#include <algorithm>

#include "vx/game_db.hpp"

namespace vx::app {

const std::vector<std::string>& _gm_known_events() {
    static const std::vector<std::string> events(VX_EVENT_KEYS.begin(), VX_EVENT_KEYS.end());
    return events;
}

json _gm_build_effective_event_map(const json& record) {
    json events = event_map_of(record);
    const json* profile = nullptr;
    if (record.is_object()) {
        auto it = record.find("profile");
        if (it != record.end() && it->is_object()) profile = &*it;
    }
    if (!profile) return events;
    static const std::pair<const char*, const char*> mirrored[] = {
        {"fx_on_start", "GAME_START"}, {"fx_on_end", "GAME_QUIT"}, {"default_fx", "DEFAULT"}};
    for (const auto& [field, event] : mirrored) {
        auto it = profile->find(field);
        if (it == profile->end()) continue;
        const std::string name = json_text(*it);
        // A stored event wins over the profile field, even when its value is empty: with GAME_QUIT
        // stored, fx_on_end changes nothing.
        if (name.empty() || events.contains(event)) continue;
        events[event] = json{{"animation", name}, {"button_map", CURRENT_DECK}};
    }
    return events;
}

std::vector<std::string> _format_event_summary_items(const json& events) {
    std::vector<std::string> items;
    if (!events.is_object()) return items;
    std::vector<std::string> keys;
    for (auto it = events.begin(); it != events.end(); ++it)
        if (json_truthy(it.value())) keys.push_back(it.key());
    // Sorted by byte value, so the lines do not depend on the record's own order, and upper case
    // comes before lower case.
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys) {
        const json& value = events.at(key);
        if (value.is_object()) {
            std::string anim = value.contains("animation") ? json_text(value["animation"]) : "";
            std::string bmap = value.contains("button_map") ? json_text(value["button_map"]) : "";
            // An empty text counts as a missing part: {"animation": ""} under DEFAULT gives
            // "DEFAULT:NONE (Current Deck)".
            if (anim.empty()) anim = "NONE";
            if (bmap.empty()) bmap = CURRENT_DECK;
            items.push_back(key + ":" + anim + " (" + bmap + ")");
        } else {
            items.push_back(key + ":" + json_text(value));
        }
    }
    return items;
}

}  // namespace vx::app
