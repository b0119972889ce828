/*
 * Turns catalogue rows, database keys and game records into labels, colours and text, keeping no
 * state from one call to the next. The listing builds a label map in catalogue order beside a
 * sorted label list, and the search later walks that map, or the sorted database keys when it is
 * empty. The deck picture and the still preview both give an object from control name to colour.
 * The assignment list starts from the effective event map of the event bindings, whereas the game
 * line reads the record's own event maps.
 */
#include "vyra_logic.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <type_traits>
#include <unordered_map>

#include "colour_text.hpp"
#include "event_bindings.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Names that differ only in case fall back to a plain comparison, so their order is fixed: "ALPHA"
// comes before "Alpha".
bool less_ignoring_case(const std::string& a, const std::string& b) {
    const std::string la = to_lower(a), lb = to_lower(b);
    return la != lb ? la < lb : a < b;
}

// Serves both json and GameRecords. A json value may be an array or a plain value, whose iterators
// have no key, so anything but an object gives an empty list.
template <class Db>
std::vector<std::string> sorted_db_keys(const Db& game_db) {
    std::vector<std::string> keys;
    if constexpr (std::is_same_v<Db, json>)
        if (!game_db.is_object()) return keys;
    for (auto it = game_db.begin(); it != game_db.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Copies each "primary" value as it stands, without checking that it is a colour. Entries that are
// not objects or lack the field are absent from the result.
json primary_colours(const json& led_state) {
    json out = json::object();
    if (!led_state.is_object()) return out;
    for (auto it = led_state.begin(); it != led_state.end(); ++it)
        if (it->is_object() && it->contains("primary")) out[it.key()] = (*it)["primary"];
    return out;
}

}  // namespace

bool vyra_listed_for(const std::string& label_lower, const std::string& rom_lower, const std::string& search_lower) {
    return search_lower.empty() || contains(label_lower, search_lower) || contains(rom_lower, search_lower);
}

VyraGameList vyra_game_list(const GameList& rows, const json& game_db, const std::string& search_text) {
    VyraGameList out;
    const std::string search = to_lower(search_text);
    // The choice depends on whether the catalogue has rows, not on whether any match: a search
    // that finds no row gives an empty list and does not turn to the database.
    if (!rows.empty()) {
        // Label -> ROM of the labels taken so far: a collection of 100,000
        // games is listed without comparing each title with every earlier one.
        std::unordered_map<std::string, std::string> taken;
        for (const CatalogRow& row : rows.rows()) {
            const std::string title = trim(row.get(GameList::title_key()));
            if (title.empty()) continue;
            const std::string rom = GameList::row_rom_key(row);
            if (rom.empty()) continue;
            std::string label = title;
            // Brackets are added only when another ROM holds the title. A repeat of the same ROM
            // keeps the bare title, so that the insert below recognises it as a duplicate.
            if (const auto t = taken.find(title); t != taken.end() && t->second != rom)
                label = title + " [" + rom + "]";
            // This has to come before the label is recorded. A row hidden by the search must not
            // claim its title, or a later visible game would get brackets with no visible
            // namesake.
            if (!vyra_listed_for(to_lower(label), to_lower(rom), search)) continue;
            if (!taken.emplace(label, rom).second) continue;  // the same game listed twice
            out.label_to_rom.emplace_back(label, rom);
            out.labels.push_back(label);
        }
        // Only the labels are sorted. The map stays in catalogue order for the search, so the same
        // index in the two lists can mean different games; go from label to ROM through the map.
        std::stable_sort(out.labels.begin(), out.labels.end(), less_ignoring_case);
        return out;
    }
    for (const auto& key : sorted_db_keys(game_db)) {
        // An empty search text is found in any key, so it lists the whole database.
        if (!contains(to_lower(key), search)) continue;
        out.label_to_rom.emplace_back(key, key);
        out.labels.push_back(key);
    }
    return out;
}

namespace {

// Shared by the two public overloads, so both database types follow the same rules.
template <class Db>
std::optional<std::pair<std::string, std::string>> search_match(const LabelMap& label_to_rom, const Db& game_db,
                                                                const std::string& search) {
    const std::string needle = to_lower(trim(search));
    if (needle.empty()) return std::nullopt;
    // Once the map has entries it is the sole source: no match there ends the search without
    // looking at the database.
    if (!label_to_rom.empty()) {
        for (const auto& [label, rom] : label_to_rom)
            if (contains(to_lower(label), needle) || contains(to_lower(rom), needle))
                return std::make_pair(label, rom);
        return std::nullopt;
    }
    for (const auto& key : sorted_db_keys(game_db))
        if (contains(to_lower(key), needle)) return std::make_pair(key, key);
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> vyra_search_match(const LabelMap& label_to_rom,
                                                                     const json& game_db, const std::string& search) {
    return search_match(label_to_rom, game_db, search);
}
std::optional<std::pair<std::string, std::string>> vyra_search_match(const LabelMap& label_to_rom,
                                                                     const GameRecords& game_db,
                                                                     const std::string& search) {
    return search_match(label_to_rom, game_db, search);
}

bool _is_blank(const json& value) {
    if (value.is_null()) return true;
    if (value.is_string()) {
        const std::string t = to_lower(trim(value.get<std::string>()));
        return t.empty() || t == "#000000" || t == "0,0,0";
    }
    // An array is blank only with exactly three numeric zeros. An empty array, or one holding
    // text, is not blank.
    if (value.is_array() && value.size() == 3) {
        for (const auto& c : value)
            if (!c.is_number() || c.get<double>() != 0.0) return false;
        return true;
    }
    return false;
}

// The order of the checks is the priority: no client, live colours, preview lock, nothing running,
// then the client's pixels. Moving one changes which source wins when several apply.
json vyra_hw_snapshot(const HwSnapshotInputs& in) {
    if (!in.has_client) return json::object();
    if (in.live && in.live->is_object() && !in.live->empty()) return *in.live;
    // Gives the reference below something to bind to when led_state is null, without copying the
    // state when it is not.
    static const json no_state = json::object();
    const json& led_state = in.led_state ? *in.led_state : no_state;
    if (in.static_preview_lock) return primary_colours(led_state);
    if (!in.animating && !in.attract_active && !in.effects_live) return primary_colours(led_state);
    // Works on a copy, so the inputs stay unchanged. Names that the client reports but led_state
    // lacks are kept.
    json out = in.pixels.is_object() ? in.pixels : json::object();
    if (led_state.is_object())
        for (auto it = led_state.begin(); it != led_state.end(); ++it) {
            if (!it->is_object() || !it->contains("primary")) continue;
            const auto have = out.find(it.key());
            // A control missing from the pixels is treated like a blank one, so it is added with
            // its primary.
            if (have == out.end() || _is_blank(*have)) out[it.key()] = (*it)["primary"];
        }
    return out;
}

json vyra_static_snapshot(const json& controls) {
    json out = json::object();
    if (controls.is_object())
        for (auto it = controls.begin(); it != controls.end(); ++it) {
            // Values are first normalised to hex text, so "300,-4,17" and "#010203" both reach the
            // same conversion to [r, g, b].
            const auto hex = led::_vyra_parse_color(it.value());
            if (!hex) continue;
            const led::Rgb rgb = led::_hex_to_rgb(json(*hex));
            out[it.key()] = rgb;
        }
    // Applied after the controls, and only to names still missing. A MENU colour that could not be
    // read was skipped above and so gets white here.
    static const std::pair<const char*, Rgb> admin[] = {
        {"REWIND", {255, 0, 0}}, {"P1_START", {0, 0, 255}}, {"MENU", {255, 255, 255}}, {"P2_START", {0, 255, 0}}};
    for (const auto& [id, rgb] : admin)
        if (!out.contains(id)) out[id] = rgb;
    return out;
}

std::string vyra_game_meta_line(const json& record, const std::string& key, const std::string& rom) {
    const json& profile_value = member_or_null(record, "profile");
    const json profile = profile_value.is_object() ? profile_value : json::object();
    // An empty text counts as missing: a stored "" for default_fx still prints NONE.
    auto text_or = [&](const char* field, const std::string& fallback) {
        const std::string t = json_text(member_or_null(profile, field));
        return t.empty() ? fallback : t;
    };
    const json& profile_events = member_or_null(profile, "events");
    std::vector<std::string> items = _format_event_summary_items(profile_events);
    // The top-level events stand in only when the profile's own value is not truthy. A filled
    // profile map that yields no items still ends as NONE.
    if (items.empty() && !json_truthy(profile_events)) items = _format_event_summary_items(member_or_null(record, "events"));
    std::string events_txt;
    for (const auto& item : items) events_txt += (events_txt.empty() ? "" : ", ") + item;
    if (events_txt.empty()) events_txt = "NONE";
    return "ROM: " + (key.empty() ? rom : key) + " | Controller: " + text_or("controller_mode", "ARCADE_PANEL") +
           " | Policy: " + text_or("lighting_policy", "AUTO") + " | Default FX: " + text_or("default_fx", "NONE") +
           " | Events: " + events_txt;
}

std::vector<EventAssignment> vyra_event_assignments(const json& record) {
    const json events = _gm_build_effective_event_map(record);
    std::vector<std::string> order;
    // Known events keep the order of _gm_known_events(); the remaining names are sorted and
    // appended after them.
    for (const auto& e : _gm_known_events())
        if (events.contains(e)) order.push_back(e);
    std::vector<std::string> others;
    for (auto it = events.begin(); it != events.end(); ++it)
        if (std::find(order.begin(), order.end(), it.key()) == order.end()) others.push_back(it.key());
    std::sort(others.begin(), others.end());
    order.insert(order.end(), others.begin(), others.end());

    std::vector<EventAssignment> out;
    for (const auto& event : order) {
        const json& value = events.at(event);
        std::string anim, bmap;
        if (value.is_object()) {
            anim = trim(json_text(member_or_null(value, "animation")));
            bmap = trim(json_text(member_or_null(value, "button_map")));
        } else if (value.is_string()) {
            anim = trim(value.get<std::string>());
        } else if (value.is_array()) {
            const json* first = value.empty() ? nullptr : &value.front();
            // A sequence is named after its first step. An empty array or a first step that is not
            // an object gives "SEQUENCE", but a step object without "anim" leaves the name empty
            // and the binding is dropped below.
            anim = first && first->is_object() ? trim(json_text(member_or_null(*first, "anim"))) : "SEQUENCE";
        } else {
            continue;
        }
        if (anim.empty()) continue;
        // Text and array bindings never set a button map, so they are listed with the current
        // deck.
        out.push_back({event, anim, bmap.empty() ? CURRENT_DECK : bmap});
    }
    return out;
}

std::string vyra_event_assignment_line(const EventAssignment& a) {
    std::string event = a.event;
    // Pads but does not cut: LIST_CHANGE gets 5 spaces, while a name of 16 or more characters
    // keeps its length and pushes the arrow to the right.
    if (event.size() < 16) event.append(16 - event.size(), ' ');
    return event + " -> " + a.animation + " (" + a.button_map + ")";
}

}  // namespace vx::app
