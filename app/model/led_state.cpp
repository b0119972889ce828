/*
 * Builds, reads and rewrites the JSON lighting records, and converts them to and from the
 * `controls` and `modulation` maps. Loading runs in a fixed sequence: blank all records, fill
 * slots from `controls`, light the admin buttons that are still black, then apply effects.
 * Collecting goes the other way and reads slots through `_get_button_color_slots`, which the
 * colour cycle uses too. Slot 0 and `primary`, and slot 1 and `secondary`, are written together so
 * that both views of a record agree.
 */
#include "led_state.hpp"

#include <algorithm>
#include <cmath>

#include "value_read.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app::led {

namespace {

json four_none() { return json::array({nullptr, nullptr, nullptr, nullptr}); }

// The pointer refers into `led_state` and is good only until that object changes. A missing name
// and a record that is not an object both give null.
const json* record_of(const json& led_state, std::string_view name) {
    if (!led_state.is_object()) return nullptr;
    const auto it = led_state.find(std::string(name));
    if (it == led_state.end() || !it->is_object()) return nullptr;
    return &*it;
}

bool is_black(const Rgb& c) { return c == BLACK; }

// Sets the slots and clears every mode field, as a load or reset does.
void set_plain_record(json& record, const std::array<Rgb, 4>& slots) {
    record["primary"] = json(slots[0]);
    record["secondary"] = json(slots[1]);
    record["colors"] = json::array({json(slots[0]), json(slots[1]), json(slots[2]), json(slots[3])});
    // Field order of a default record, for records this creates; an existing
    // record keeps its own order.
    record["fx"] = four_none();
    record["fx_mode"] = nullptr;
    record["pulse"] = false;
    record["speed"] = 1.0;
    record["phase"] = 0.0;
}

bool is_no_effect_word(const std::string& trimmed) {
    const std::string up = to_upper(trimmed);
    return up.empty() || up == "NONE" || up == "OFF" || up == "DISABLED" || up == "-";
}

// Slot colours from one `controls` value: every "|" part that reads as a
// colour, else the whole value, else black; four exactly.
std::array<Rgb, 4> slots_from_controls_value(const json& value) {
    std::vector<Rgb> found;
    if (value.is_string() && value.get_ref<const std::string&>().find('|') != std::string::npos) {
        // Parts that do not read as a colour are skipped and later ones move up: if only the
        // second of four is unreadable, the third colour lands in slot 1 and slot 3 stays black.
        for (const auto& part : split(value.get<std::string>(), '|'))
            if (const auto hex = _vyra_parse_color(json(part))) found.push_back(_hex_to_rgb(json(*hex)));
    }
    if (found.empty()) {
        const auto hex = _vyra_parse_color(value);
        found.push_back(hex ? _hex_to_rgb(json(*hex)) : BLACK);
    }
    std::array<Rgb, 4> slots{BLACK, BLACK, BLACK, BLACK};
    for (std::size_t i = 0; i < found.size() && i < 4; ++i) slots[i] = found[i];
    return slots;
}

// Each pair is listed in both directions, so either name can stand in for the other, whichever of
// them the state has.
const std::pair<const char*, const char*> SHARED_LED_ALIASES[] = {
    {"P1_C", "P1_R1"}, {"P1_Z", "P1_R2"}, {"P2_C", "P2_R1"}, {"P2_Z", "P2_R2"},
    {"P1_R1", "P1_C"}, {"P1_R2", "P1_Z"}, {"P2_R1", "P2_C"}, {"P2_R2", "P2_Z"},
};

}  // namespace

// The test is on the prefix alone, so `P3_A` gets the general palette, as do names shorter than
// three characters.
DefaultColors _default_colors_for(std::string_view name) {
    if (name.substr(0, 3) == "P1_")
        return {{255, 136, 0}, {255, 220, 0}, {{{255, 136, 0}, {255, 220, 0}, {255, 255, 255}, {255, 0, 180}}}};
    if (name.substr(0, 3) == "P2_")
        return {{0, 255, 140}, {0, 220, 255}, {{{0, 255, 140}, {0, 220, 255}, {255, 255, 255}, {0, 120, 255}}}};
    return {{0, 140, 255}, {0, 255, 120}, {{{0, 140, 255}, {0, 255, 120}, {255, 255, 255}, {180, 0, 255}}}};
}

json default_led_record(std::string_view name) {
    const DefaultColors d = _default_colors_for(name);
    json r = json::object();
    r["primary"] = json(d.primary);
    r["secondary"] = json(d.secondary);
    r["colors"] = json::array();
    for (const auto& s : d.slots) r["colors"].push_back(json(s));
    r["fx"] = four_none();
    r["fx_mode"] = nullptr;
    r["pulse"] = false;
    r["speed"] = 1.0;
    r["phase"] = 0.0;
    return r;
}

json black_led_record() {
    json r = json::object();
    set_plain_record(r, {BLACK, BLACK, BLACK, BLACK});
    return r;
}

const std::vector<std::string>& deck_led_names() {
    static const std::vector<std::string> names = {
        "P1_A", "P1_B", "P1_C", "P1_X", "P1_Y", "P1_Z", "P1_R2", "P1_L2", "P1_R1", "P1_L1",
        "P2_A", "P2_B", "P2_C", "P2_X", "P2_Y", "P2_Z", "P2_R2", "P2_L2", "P2_R1", "P2_L1",
        "P1_START", "P2_START", "MENU", "TRACKBALL", "REWIND",
    };
    return names;
}

// The client's names go in first and therefore lead the key order; deck names already present are
// not added twice.
json initial_led_state(const std::vector<std::string>& client_led_names) {
    json state = json::object();
    add_missing_led_records(state, client_led_names);
    add_missing_led_records(state, deck_led_names());
    return state;
}

// Existing records are left as they are, even incomplete ones. A state that is not an object is
// replaced by an empty one first, and empty names are skipped.
void add_missing_led_records(json& led_state, const std::vector<std::string>& names) {
    if (!led_state.is_object()) led_state = json::object();
    for (const auto& n : names)
        if (!n.empty() && !led_state.contains(n)) led_state[n] = default_led_record(n);
}

// A list with fewer than four entries is replaced as a whole, not padded: a `colors` array of
// three is rebuilt from `primary`, `secondary` and two blacks. Longer lists stay untouched.
void _ensure_color_slots(json& led_state, std::string_view name) {
    if (!led_state.is_object()) return;
    const auto it = led_state.find(std::string(name));
    if (it == led_state.end() || !it->is_object()) return;
    json& r = *it;
    const auto colour_or_black = [&](const char* key) {
        const auto f = r.find(key);
        return (f == r.end() || f->is_null()) ? json(BLACK) : *f;
    };
    const auto colors = r.find("colors");
    if (colors == r.end() || !colors->is_array() || colors->size() < 4)
        r["colors"] = json::array({colour_or_black("primary"), colour_or_black("secondary"), json(BLACK),
                                   json(BLACK)});
    // Looked up only after `colors` is written, because adding a key to an ordered object can move
    // its fields and invalidate earlier iterators.
    const auto fx = r.find("fx");
    if (fx == r.end() || !fx->is_array() || fx->size() < 4) r["fx"] = four_none();
}

// Slots are counted from 0. The record is completed before the write, so the index exists even in
// a record that had no `colors`. A component of 300 is stored as 255 and -5 as 0.
bool set_slot(json& led_state, const std::string& name, int slot, const Rgb& rgb) {
    if (slot < 0 || slot > 3) return false;
    if (!record_of(led_state, name)) return false;
    _ensure_color_slots(led_state, name);
    json* r = &led_state[name];
    const Rgb clamped{std::clamp(rgb.r, 0, 255), std::clamp(rgb.g, 0, 255), std::clamp(rgb.b, 0, 255)};
    (*r)["colors"][static_cast<std::size_t>(slot)] = json(clamped);
    (*r)["primary"] = (*r)["colors"][0];
    (*r)["secondary"] = (*r)["colors"][1];
    return true;
}

// Never returns an empty list. Unreadable slots are dropped rather than replaced, so red,
// unreadable, blue gives red, blue, and with `keep_black` red, blue, blue, blue.
std::vector<Rgb> _get_button_color_slots(const json& led_state, std::string_view name, bool keep_black) {
    std::vector<Rgb> slots;
    const json* r = record_of(led_state, name);
    if (r) {
        const auto colors = r->find("colors");
        if (colors != r->end() && colors->is_array())
            for (std::size_t i = 0; i < colors->size() && i < 4; ++i)
                if (const auto c = _coerce_rgb_slot((*colors)[i])) slots.push_back(*c);
    }
    // Reached only when no slot was readable, so a record that has just a `primary` still shows
    // its colour.
    if (slots.empty()) {
        std::optional<Rgb> primary;
        if (r && r->contains("primary")) primary = _coerce_rgb_slot((*r)["primary"]);
        slots.push_back(primary.value_or(BLACK));
    }
    if (keep_black) {
        while (slots.size() < 4) slots.push_back(slots.back());
        return slots;
    }
    // Red, black, blue, black becomes red, blue, so a cycle has no dark steps. Four blacks become
    // a single black.
    std::vector<Rgb> lit;
    std::copy_if(slots.begin(), slots.end(), std::back_inserter(lit), [](const Rgb& c) { return !is_black(c); });
    return lit.empty() ? std::vector<Rgb>{slots.front()} : lit;
}

// Keeps the blacks, so the text has four parts and a black slot between two colours holds its
// position.
std::string _serialize_button_slots(const json& led_state, std::string_view name) {
    std::vector<std::string> parts;
    for (const auto& c : _get_button_color_slots(led_state, name, true)) parts.push_back(_format_rgb_slot(c));
    return join(parts, "|");
}

json _collect_controls_from_led_state(const json& led_state) {
    json out = json::object();
    if (!led_state.is_object()) return out;
    std::vector<std::string> keys;
    for (const auto& [k, v] : led_state.items()) keys.push_back(k);
    // Sorting makes the output independent of the order in which records were added to the state.
    std::sort(keys.begin(), keys.end());
    for (const auto& k : keys) out[k] = _serialize_button_slots(led_state, k);
    return out;
}

std::optional<std::string> _normalize_fx_mode(const json& value) {
    if (!value.is_string()) return std::nullopt;  // no other value's text is a mode name
    const std::string m = to_upper(trim(value.get<std::string>()));
    for (const char* mode : {"PULSE", "RAINBOW", "BREATH", "STROBE", "FADE"})
        if (m == mode) return m;
    return std::nullopt;
}

// Writes an entry only for LEDs with a mode or some slot effect text; plain LEDs are left out to
// keep the map small.
json _collect_modulation_from_led_state(const json& led_state) {
    json out = json::object();
    if (!led_state.is_object()) return out;
    for (const auto& [name, r] : led_state.items()) {
        if (!r.is_object()) continue;
        std::optional<std::string> mode = _normalize_fx_mode(r.value("fx_mode", json()));
        // A record may carry only the `pulse` flag; it counts as PULSE unless `fx_mode` already
        // names a valid mode.
        if (!mode && json_truthy(r.value("pulse", json()))) mode = "PULSE";

        json fx = json::array();
        bool any_effect = false;
        const json fx_in = r.value("fx", json());
        // Produces four entries whatever the input length: missing or non-text slots become null,
        // extra ones are ignored.
        for (std::size_t i = 0; i < 4; ++i) {
            const json e = (fx_in.is_array() && i < fx_in.size()) ? fx_in[i] : json();
            if (!e.is_string()) {
                fx.push_back(nullptr);
                continue;
            }
            const std::string t = trim(e.get<std::string>());
            if (!t.empty()) any_effect = true;
            const std::string up = to_upper(t);
            fx.push_back((t.empty() || up == "NONE" || up == "OFF") ? json() : json(t));
        }
        if (!mode && !any_effect) continue;

        json entry = json::object();
        if (mode) {
            double speed = any_number(r.value("speed", json())).value_or(1.0);
            // A missing or unreadable speed has already become 1.0; a stored zero is treated the
            // same way, so an effect is not saved standing still.
            if (speed == 0.0) speed = 1.0;
            entry["mode"] = *mode;
            entry["speed"] = round_places(speed, 3);
        }
        if (any_effect) entry["fx"] = fx;
        out[name] = entry;
    }
    return out;
}

// Changes only LEDs that have both an entry and a record. The result says that there was something
// to apply, not that a name matched: a map of unknown names still returns true.
bool _apply_modulation_to_led_state(json& led_state, const json& modulation) {
    if (!modulation.is_object() || modulation.empty() || !led_state.is_object() || led_state.empty()) return false;
    for (const auto& [name, value] : modulation.items()) {
        const auto it = led_state.find(name);
        if (it == led_state.end() || !it->is_object()) continue;
        json& r = *it;

        json mode_value, speed, slots;
        if (value.is_object()) {
            // The first key with a truthy value wins, in this order. `fx` may hold a slot array
            // instead of a mode name; `_normalize_fx_mode` rejects that because it is not text,
            // leaving no mode.
            for (const char* key : {"mode", "fx_mode", "fx", "effect"}) {
                const json v = value.value(key, json());
                if (json_truthy(v)) {
                    mode_value = v;
                    break;
                }
            }
            speed = value.value("speed", json());
            // `fx_slots` takes precedence whenever the key is present, which lets `fx` hold the
            // mode name in the same entry.
            slots = value.contains("fx_slots") ? value["fx_slots"] : value.value("fx", json());
        } else {
            mode_value = value;
        }

        const auto mode = _normalize_fx_mode(mode_value);
        // Both fields are written together, also when there is no valid mode, so an entry without
        // one ends an earlier effect. For "pulse" they become true and "PULSE"; for "fade", false
        // and "FADE".
        r["pulse"] = (mode == "PULSE");
        r["fx_mode"] = mode ? json(*mode) : json();

        // Without an array the record's present `fx` list is kept; with one, all four slots are
        // replaced.
        if (slots.is_array()) {
            json fx = json::array();
            for (std::size_t i = 0; i < 4; ++i) {
                const json e = i < slots.size() ? slots[i] : json();
                if (e.is_null()) {
                    fx.push_back(nullptr);
                    continue;
                }
                // A value that is not text is kept as its JSON text, so the number 5 becomes "5".
                const std::string t = trim(e.is_string() ? e.get<std::string>() : e.dump());
                fx.push_back(is_no_effect_word(t) ? json() : json(t));
            }
            r["fx"] = fx;
        }
        // A boolean is not taken as a speed. Without a usable number the record keeps the speed it
        // had.
        if (!speed.is_boolean())
            if (const auto s = any_number(speed)) r["speed"] = *s;
        r["phase"] = 0.0;
    }
    return true;
}

// The position grows by `speed` slots a second, and its whole part picks the slot. At 1.3 seconds
// and speed 2 it is 2.6, so three slots show index 2; at 1.5 seconds it is 3.0 and wraps to index
// 0. Negative times count as 0 and speeds below 0.05 as 0.05.
Rgb _slot_cycle_color_rgb(const json& led_state, std::string_view name, double elapsed, double speed,
                          double phase_offset, bool keep_black) {
    const auto slots = _get_button_color_slots(led_state, name, keep_black);
    if (slots.empty()) return BLACK;
    const double pos = std::max(0.0, elapsed) * std::max(0.05, speed) + phase_offset;
    // Infinity or NaN has no whole part to convert, and casting it to an integer would be
    // undefined.
    if (!std::isfinite(pos)) return slots.front();
    const auto n = static_cast<long long>(slots.size());
    // The remainder is taken while still a double, so a very large position is brought into range
    // before the cast.
    const long long whole = static_cast<long long>(std::fmod(std::trunc(pos), static_cast<double>(n)));
    // A negative `phase_offset` can leave a negative remainder; adding n corrects it. With three
    // slots, -1 becomes index 2.
    return slots[static_cast<std::size_t>(((whole % n) + n) % n)];
}

std::string _slot_cycle_color_hex(const json& led_state, std::string_view name, double elapsed, double speed,
                                  double phase_offset, bool keep_black) {
    return _rgb_to_hex(_slot_cycle_color_rgb(led_state, name, elapsed, speed, phase_offset, keep_black));
}

void load_controls_into_led_state(json& led_state, const json& controls, const json& modulation) {
    if (!led_state.is_object()) return;
    // Every record is blanked first, so LEDs that `controls` does not mention end up black instead
    // of keeping the previous colours. It also makes each record an object, which the steps below
    // rely on.
    for (auto& [name, record] : led_state.items()) {
        if (!record.is_object()) record = json::object();
        set_plain_record(record, {BLACK, BLACK, BLACK, BLACK});
    }

    if (controls.is_object()) {
        for (const auto& [key, value] : controls.items()) {
            std::string target = key;
            // An exact name is preferred; the alias is tried only when the state lacks it. With
            // only `P1_R1` in the state, a `P1_C` entry fills `P1_R1`. If the map has both keys,
            // the later one in its order overwrites the earlier.
            if (!led_state.contains(target)) {
                target.clear();
                for (const auto& [from, to] : SHARED_LED_ALIASES)
                    if (key == from && led_state.contains(to)) target = to;
                if (target.empty()) continue;
            }
            set_plain_record(led_state[target], slots_from_controls_value(value));
        }
    }

    const std::pair<const char*, Rgb> admin_defaults[] = {
        {"REWIND", {255, 0, 0}}, {"P1_START", {0, 0, 255}}, {"MENU", {255, 255, 255}}, {"P2_START", {0, 255, 0}}};
    // Must follow the `controls` pass, since it judges what that pass left behind.
    for (const auto& [name, colour] : admin_defaults) {
        const auto it = led_state.find(name);
        if (it == led_state.end()) continue;
        const json primary = it->value("primary", json());
        const bool lit_triple = primary.is_array() && primary.size() == 3 &&
                                std::all_of(primary.begin(), primary.end(), [](const json& c) { return c.is_number(); }) &&
                                primary != json::array({0, 0, 0});
        // Only `primary` decides. A button that is black in the first slot but coloured in others
        // gets its default, and the other slots turn black.
        if (!lit_triple) set_plain_record(*it, {colour, BLACK, BLACK, BLACK});
    }

    // Comes last because `set_plain_record` clears the mode fields and would wipe effects applied
    // earlier.
    _apply_modulation_to_led_state(led_state, modulation);
}

}  // namespace vx::app::led
