/*
 * Edits a game's event bindings in its JSON record and works out what the choices and previews
 * show. Both edits take the same path: trim the input, make sure the profile is an object, change
 * a copy of its event map, store the copy back, then update the mirrored profile keys. The quick
 * choices and the preview read the effective event map instead, and accept a binding either as an
 * object or as a bare effect value.
 */
#include "event_assignment.hpp"

#include <algorithm>
#include <set>

#include "reference_libraries.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

std::string text_of(const json& v) { return trim(json_text(v)); }

bool less_ci(const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); }

// Returns a reference into `parent`, so writes through it land in the record. A missing key or a
// value of another type is replaced by an empty object, which discards the old value.
json& object_at(json& parent, const char* key) {
    json& v = parent[key];
    if (!v.is_object()) v = json::object();
    return v;
}

// The record made an object with a profile; the profile's event map as a
// copy (a new map when it is not an object).
json& prepared_profile(json& record) {
    if (!record.is_object()) record = json::object();
    return object_at(record, "profile");
}

// Returned by value: edits to the result reach the record only through store_events.
json profile_events(const json& profile) {
    const auto it = profile.find("events");
    return it != profile.end() && it->is_object() ? *it : json::object();
}

// An empty map removes the key, so clearing the last binding leaves no empty `events` object
// behind.
void store_events(json& profile, json events) {
    if (events.empty()) profile.erase("events");
    else profile["events"] = std::move(events);
}

json binding(const std::string& effect, const std::string& map) {
    json b = json::object();
    b["animation"] = effect;
    b["button_map"] = map;
    return b;
}

std::string map_or_current(const std::string& map) {
    const std::string m = trim(map);
    return m.empty() ? std::string(CURRENT_DECK) : m;
}

}  // namespace

std::vector<std::string> _gm_assignable_effect_options(const std::vector<std::string>& shared_labels,
                                                       const json& animation_library, const json& record) {
    std::vector<std::string> out;
    // Seeding the set with NONE keeps every spelling of it out of the list; the one entry is put
    // in front after the sort.
    std::set<std::string> seen{"NONE"};
    const auto add = [&](const json& value) {
        const std::string t = text_of(value);
        // The upper-case form is the key for duplicates while the text is stored as given:
        // "Rainbow" followed by "RAINBOW" keeps only "Rainbow". The order of the add calls
        // therefore decides which spelling is shown.
        if (t.empty() || !seen.insert(to_upper(t)).second) return;
        out.push_back(t);
    };
    for (const auto& label : shared_labels) add(label);
    if (animation_library.is_object()) {
        std::vector<std::string> names;
        for (const auto& [name, _] : animation_library.items()) names.push_back(name);
        std::sort(names.begin(), names.end(), less_ci);
        for (const auto& n : names) add(n);
    }
    if (record.is_object()) {
        const auto add_events = [&](const json& events) {
            if (!events.is_object()) return;
            // An object gives its `animation`; any other value is taken as the effect name itself.
            for (const auto& [_, b] : events.items()) add(b.is_object() ? b.value("animation", json()) : b);
        };
        // With a JSON default, a present `profile` comes back whatever its type, so it still needs
        // the object check.
        const json profile = record.value("profile", json::object());
        if (profile.is_object()) {
            for (const char* k : {"default_fx", "fx_on_start", "fx_on_end"}) add(profile.value(k, json()));
            add_events(profile.value("events", json()));
        }
        add_events(record.value("events", json()));
    }
    std::stable_sort(out.begin(), out.end(), less_ci);
    // Inserted after sorting, because the sort would otherwise place NONE among the names.
    out.insert(out.begin(), "NONE");
    return out;
}

bool clears_binding(const std::string& effect) {
    const std::string e = trim(effect);
    return e.empty() || to_upper(e) == "NONE";
}

std::string mirrored_profile_key(const std::string& event) {
    if (event == "GAME_START") return "fx_on_start";
    if (event == "GAME_QUIT") return "fx_on_end";
    if (event == "DEFAULT") return "default_fx";
    return {};
}

// Writes or clears one binding. For example, an empty record with event " GAME_QUIT " and effect
// "none" stores no `events` and ends as {"profile": {"fx_on_end": ""}}, with the status "Cleared:
// GAME_QUIT".
BindingEdit _gm_assign_event_values(json& record, const std::string& raw_event, const std::string& raw_effect,
                                    const std::string& raw_map) {
    const std::string event = trim(raw_event);
    const std::string effect = trim(raw_effect);
    const std::string map = map_or_current(raw_map);
    // The refusal comes before prepared_profile, which can already alter the record; a refused
    // edit must leave it unchanged.
    if (event.empty()) return {"Select an Event.", {}};
    json& profile = prepared_profile(record);
    json events = profile_events(profile);
    const bool clear = clears_binding(effect);
    // Erasing a name that has no binding does nothing, so clearing twice is harmless.
    if (clear) events.erase(event);
    else events[event] = binding(effect, map);
    store_events(profile, std::move(events));
    // A cleared mirror is set to an empty string, not removed. Events without a mirrored key
    // change only the event map.
    if (const std::string key = mirrored_profile_key(event); !key.empty()) profile[key] = clear ? std::string() : effect;
    return {{}, clear ? "Cleared: " + event : "Assigned: " + event + " -> " + effect + " (" + map + ")"};
}

std::pair<std::string, std::string> assign_all_question(const std::string& effect, const std::string& map) {
    const std::string count = "\n\nEvents: " + std::to_string(_gm_known_events().size());
    if (clears_binding(effect)) return {"Clear All Events", "Clear all event assignments for this game?" + count};
    return {"Assign All Events",
            "Assign '" + trim(effect) + "' (" + map_or_current(map) + ") to all events for this game?" + count};
}

BindingEdit assign_all_events(json& record, const std::string& raw_effect, const std::string& raw_map) {
    const std::string effect = trim(raw_effect);
    const std::string map = map_or_current(raw_map);
    json& profile = prepared_profile(record);
    json events = profile_events(profile);
    const bool clear = clears_binding(effect);
    // Starts from the existing map and touches the known names only, so clearing removes `events`
    // just when no other names remain in it.
    for (const auto& event : _gm_known_events()) {
        if (clear) events.erase(event);
        else events[event] = binding(effect, map);
    }
    store_events(profile, std::move(events));
    // These are the three keys mirrored_profile_key can return; a new mirror has to be added in
    // both places.
    for (const char* key : {"fx_on_start", "fx_on_end", "default_fx"}) profile[key] = clear ? std::string() : effect;
    return {{}, clear ? std::string("Cleared all event assignments.")
                      : "Assigned all events -> " + effect + " (" + map + ")"};
}

QuickChoices quick_choices_for_record(const json& record, const std::string& raw_event,
                                      const std::vector<std::string>& map_items) {
    QuickChoices c;
    const std::string event = trim(raw_event);
    c.event = event.empty() ? "GAME_START" : event;
    const json effective = _gm_build_effective_event_map(record);
    // Looks up the event as given, before the check against the known events. An event missing
    // from the effective map leaves the NONE and Current Deck defaults in place.
    if (const auto it = effective.find(c.event); it != effective.end()) {
        if (it->is_object()) {
            const std::string anim = text_of(it->value("animation", json()));
            c.anim = anim.empty() ? "NONE" : anim;
            const std::string map = text_of(it->value("button_map", json()));
            c.map = map.empty() ? std::string(CURRENT_DECK) : map;
        } else {
            const std::string anim = text_of(*it);
            // A bare value carries no map, so the map keeps its Current Deck default.
            c.anim = anim.empty() ? "NONE" : anim;
        }
    }
    const auto& known = _gm_known_events();
    if (std::find(known.begin(), known.end(), c.event) == known.end()) c.event = "GAME_START";
    // The map must match a list item exactly, including case; otherwise the choice returns to
    // Current Deck.
    if (std::find(map_items.begin(), map_items.end(), c.map) == map_items.end()) c.map = CURRENT_DECK;
    return c;
}

std::string quick_selection_line(const std::string& event, const std::string& anim, const std::string& map) {
    const auto or_default = [](const std::string& v, const char* d) {
        const std::string t = trim(v);
        return t.empty() ? std::string(d) : t;
    };
    return "Event: " + or_default(event, "GAME_START") + " | Asset: " + or_default(anim, "NONE") +
           " | Map: " + or_default(map, CURRENT_DECK);
}

PreviewChoice preview_choice(const json& record, const std::string& event, const std::string& effect,
                             const std::string& map, bool none_takes_binding) {
    PreviewChoice c{trim(event), trim(effect), map_or_current(map)};
    if (c.event.empty()) c.event = "GAME_START";
    // An empty effect always defers to the binding, NONE only when the caller asks for it. Without
    // the flag, NONE is kept and returned as the chosen effect.
    const bool take = c.effect.empty() || (none_takes_binding && clears_binding(c.effect));
    if (!take) return c;
    const json effective = _gm_build_effective_event_map(record);
    const auto it = effective.find(c.event);
    if (it == effective.end()) return c;
    if (it->is_object()) {
        c.effect = text_of(it->value("animation", json()));
        // A map the user named wins over the binding's. With a binding of RAINBOW and Neo, an
        // empty effect and map give RAINBOW on Neo, while the map "Other" gives RAINBOW on Other.
        if (c.map == CURRENT_DECK) c.map = map_or_current(text_of(it->value("button_map", json())));
    } else {
        c.effect = text_of(*it);
    }
    return c;
}

std::string preview_status_head(const PreviewChoice& c) {
    return "Preview: " + c.event + " -> " + (c.effect.empty() ? std::string("NONE") : c.effect) + " (" + c.map + ")";
}

json _gm_controls_from_button_map(const std::string& raw_name, const ReferenceLibraries* libraries,
                                  const json& record) {
    const std::string name = map_or_current(raw_name);
    // Current Deck and a null library pointer both skip the lookup. A result that is empty or no
    // object falls through to the record's own controls.
    if (name != CURRENT_DECK && libraries) {
        json controls = libraries->_workstation_button_map_controls(name);
        if (controls.is_object() && !controls.empty()) return controls;
    }
    if (record.is_object()) {
        const auto it = record.find("controls");
        if (it != record.end() && it->is_object()) return *it;
    }
    return json::object();
}

std::vector<std::string> filter_items(const std::vector<std::string>& items, const std::string& query) {
    // The query is trimmed and lowered once; a query of spaces alone counts as empty and returns
    // the whole list.
    const std::string q = to_lower(trim(query));
    if (q.empty()) return items;
    std::vector<std::string> out;
    for (const auto& item : items)
        if (to_lower(item).find(q) != std::string::npos) out.push_back(item);
    return out;
}

// Both sides are trimmed before comparing, and the first match wins when several items are equal
// apart from case.
int find_item_ci(const std::vector<std::string>& items, const std::string& value) {
    const std::string v = trim(value);
    for (size_t i = 0; i < items.size(); ++i)
        if (equals_ci(trim(items[i]), v)) return static_cast<int>(i);
    return -1;
}

}  // namespace vx::app
