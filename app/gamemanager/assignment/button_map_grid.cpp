/*
 * Turns a grid group into target buttons and writes the deck's colours and a band for them into a
 * game's JSON record. The target names come from one resolver; the merge then reads the LED state
 * for them without touching the record. Assigning runs that same merge first, so preview and
 * assignment agree, and then fills the profile and stores the controls.
 */
#include "button_map_grid.hpp"

#include "led_state.hpp"
#include "vx/text.hpp"

namespace vx::app {

std::string grid_caption(const std::string& led) { return replace_all(replace_all(led, "P1_", ""), "P2_", ""); }

std::vector<std::string> _gm_resolved_button_assignment_keys(const std::vector<std::string>& grid_keys,
                                                             const std::string& group,
                                                             const std::set<std::string>& selected) {
    std::vector<std::string> out;
    for (const auto& name : grid_keys) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        const bool p1 = name.rfind("P1_", 0) == 0;
        const bool p2 = name.rfind("P2_", 0) == 0;
        bool take;
        if (group == "Player 1") take = p1;
        else if (group == "Player 2") take = p2;
        else if (group == "Admin") take = !p1 && !p2;
        else if (group == "All") take = true;
        else take = selected.count(name) > 0;
        if (take) out.push_back(name);
    }
    return out;
}

std::string band_or_default(const std::string& band) {
    const std::string b = trim(band);
    return b.empty() ? std::string("Full Range") : b;
}

json merged_button_map(const json& record, const std::vector<std::string>& targets, const json& led_state) {
    json map = json::object();
    if (record.is_object()) {
        const auto it = record.find("controls");
        if (it != record.end() && it->is_object()) map = *it;
    }
    // Stored entries outside the targets stay as they were, so assigning Player 1 leaves the P2_
    // colours alone.
    for (const auto& name : targets)
        if (led_state.is_object() && led_state.contains(name)) map[name] = led::_serialize_button_slots(led_state, name);
    return map;
}

json assign_buttons(json& record, const std::vector<std::string>& targets, const json& led_state,
                    const std::string& band) {
    if (!record.is_object()) record = json::object();
    json map = merged_button_map(record, targets, led_state);
    // Indexing adds a missing key as null, which the object check then turns into an empty object.
    // Both references are used for the last time before `controls` is written.
    json& profile = record["profile"];
    if (!profile.is_object()) profile = json::object();
    json& assignments = profile["button_assignments"];
    if (!assignments.is_object()) assignments = json::object();
    const std::string b = band_or_default(band);
    for (const auto& name : targets)
        if (led_state.is_object() && led_state.contains(name)) assignments[name] = b;
    record["controls"] = map;
    return map;
}

std::string button_preview_status(size_t targets, const std::string& band) {
    return "Preview: Button map update (" + std::to_string(targets) + " button(s), " + band_or_default(band) + ")";
}

std::string button_assign_status(size_t targets, const std::string& key, const std::string& band) {
    return "Assigned " + std::to_string(targets) + " button(s) to " + key + " (" + band_or_default(band) + ").";
}

}  // namespace vx::app
