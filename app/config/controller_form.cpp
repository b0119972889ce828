/*
 * Holds the values of the controller form, converts what is written to it and keeps the summary
 * text in step. One field table drives the constructor, set and reload, so a key outside the table
 * never enters the form. reload writes through set, and set stores the value, rebuilds the summary
 * and only then calls the listener, which therefore sees a summary that fits the values. The
 * summary function depends on the JSON it is given, not on the form object.
 */
#include "controller_form.hpp"

#include <algorithm>

#include "controller_config.hpp"
#include "led_order.hpp"
#include "value_read.hpp"

namespace vx::app {

namespace {

// Both ends are included, so 4 to 10 gives seven texts. A start above the end gives an empty list.
std::vector<std::string> range_texts(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
    return out;
}

std::vector<std::string> controller_types() {
    std::vector<std::string> out;
    for (const auto& d : CONTROLLER_DEFS()) out.push_back(d.key);
    return out;
}

// The text a chooser shows for a stored value: strings as they are, numbers
// in decimal, anything else as its JSON text.
std::string chooser_text(const json& v) {
    // Strings are returned before dump() is reached, because dump() would put quotes around them.
    // Null becomes empty text instead of the word "null".
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

// A string counts as true when it holds any character, so the texts "0" and "false" are true as
// well. Null and empty containers are false.
bool truth(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    if (v.is_string()) return !v.get<std::string>().empty();
    if (v.is_array() || v.is_object()) return !v.empty();
    return false;
}

}  // namespace

const std::vector<ControllerFormField>& controller_form_fields() {
    // The table is built on the first call and never changes afterwards, so the pointers that
    // controller_form_field returns stay valid.
    static const std::vector<ControllerFormField> fields = [] {
        // The per-player lists offer "0" ahead of 4 to 10, a choice that the default count does
        // not have.
        std::vector<std::string> per_player = {"0"};
        for (const auto& t : range_texts(4, 10)) per_player.push_back(t);
        std::vector<ControllerFormField> f = {
            {"controller_type", false, controller_types()},
            {"controller_style", false, {"Arcade Panel", "Xbox/PS Style", "Hybrid", "Custom"}},
            {"players", false, range_texts(1, 8)},
            {"max_players", false, {"2", "4", "6", "8"}},
            {"buttons_per_player", false, range_texts(4, 10)},
            {"buttons_per_player_p1", false, per_player},
            {"buttons_per_player_p2", false, per_player},
            {"buttons_per_player_p3", false, per_player},
            {"buttons_per_player_p4", false, per_player},
            {"sticks_per_player", false, {"0", "1", "2"}},
            {"triggers_per_player", false, {"0", "2"}},
            {"dpad_per_player", false, {"0", "1"}},
        };
        // Adds nine switches to the twelve choosers above, which makes the 21 fields.
        for (const char* k : {"include_start", "include_coin", "trackball", "spinner", "pinball_left_flipper",
                              "pinball_left_nudge", "pinball_right_flipper", "pinball_right_nudge", "led_enabled"})
            f.push_back({k, true, {}});
        return f;
    }();
    return fields;
}

const ControllerFormField* controller_form_field(const std::string& key) {
    for (const auto& f : controller_form_fields())
        if (f.key == key) return &f;
    return nullptr;
}

// The argument must be a JSON object, since value() throws on other types. A missing key falls
// back to empty text, false or a null count.
std::string controller_summary_text(const json& vars) {
    const auto text = [&](const char* key) { return chooser_text(vars.value(key, json(""))); };
    const auto on = [&](const char* key) { return truth(vars.value(key, json(false))); };

    // One count that is no whole number voids all six: the summary shows
    // zeros rather than a mix of real and guessed figures.
    const char* count_keys[] = {"players", "max_players", "buttons_per_player",
                                "sticks_per_player", "triggers_per_player", "dpad_per_player"};
    long long n[6] = {0, 0, 0, 0, 0, 0};
    bool all_whole = true;
    for (int i = 0; i < 6; ++i) {
        const auto v = whole_number(vars.value(count_keys[i], json()));
        if (!v) all_whole = false;
        else n[i] = *v;
    }
    if (!all_whole) std::fill(std::begin(n), std::end(n), 0);
    // These names follow the order of count_keys, so the two lists have to change together.
    const long long players = n[0], max_players = n[1], buttons = n[2], sticks = n[3], triggers = n[4], dpads = n[5];

    led::ButtonCountSource source;
    // Lets the shared button count read the form's current values. An empty optional marks a key
    // that is absent, as distinct from one stored with empty text.
    source.tab_field = [&vars](std::string_view key) -> std::optional<json> {
        const auto it = vars.find(std::string(key));
        if (it == vars.end()) return std::nullopt;
        return *it;
    };
    long long action = 0;
    std::string by_player;
    // The listing stops at P4, as there are four per-player fields. With 6 players at 8 buttons it
    // shows P1 to P4 and adds up 32. When the counts were reset to zero the loop does not run, and
    // the summary says "None".
    for (long long p = 1; p <= std::min<long long>(players, 4); ++p) {
        const int count = led::_configured_buttons_per_player(source, json(p));
        action += count;
        if (!by_player.empty()) by_player += ", ";
        by_player += "P" + std::to_string(p) + ":" + std::to_string(count);
    }
    // Start and coin each add one button per player, taken from the full player count and not from
    // the four listed above.
    const long long start = on("include_start") ? players : 0;
    const long long coin = on("include_coin") ? players : 0;

    std::string extras;
    const std::pair<const char*, const char*> extra_names[] = {
        {"trackball", "Trackball"},           {"spinner", "Spinner"},
        {"pinball_left_flipper", "L Flipper"}, {"pinball_left_nudge", "L Nudge"},
        {"pinball_right_flipper", "R Flipper"}, {"pinball_right_nudge", "R Nudge"},
    };
    long long extra_count = 0;
    for (const auto& [key, name] : extra_names) {
        // An extra that is switched on counts as one button in the estimate, the trackball and the
        // spinner included.
        if (!on(key)) continue;
        if (!extras.empty()) extras += ", ";
        extras += name;
        ++extra_count;
    }

    const auto s = [](long long v) { return std::to_string(v); };
    // A stick counts as two axes and a trigger as one. For 2 players with 6 buttons, 1 stick, 2
    // triggers and 1 d-pad each, start and coin on and a trackball, the estimates are 12 + 2 + 2 +
    // 1 = 17 buttons, 4 + 4 = 8 axes and 2 dpads.
    const std::vector<std::string> lines = {
        "Controller: " + text("controller_type"),
        "Style: " + text("controller_style"),
        "Players: " + s(players),
        "Max Players: " + s(max_players),
        "Buttons default: " + s(buttons),
        "Buttons by player: " + (by_player.empty() ? std::string("None") : by_player),
        "Sticks/Player: " + s(sticks),
        "Triggers/Player: " + s(triggers),
        "D-Pad/Player: " + s(dpads),
        "Start buttons: " + s(start),
        "Coin buttons: " + s(coin),
        "Extras: " + (extras.empty() ? std::string("None") : extras),
        std::string("LED Enabled: ") + (on("led_enabled") ? "Yes" : "No"),
        "Estimated buttons: " + s(action + start + coin + extra_count),
        "Estimated axes: " + s(players * sticks * 2 + players * triggers),
        "Estimated dpads: " + s(players * dpads),
    };
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Fills every field, unlike reload: a missing key, or a record that is no object, gives empty text
// or false. The summary is computed once at the end, and no listener can be attached yet.
ControllerForm::ControllerForm(const json& record) {
    for (const auto& f : controller_form_fields()) {
        const json v = record.is_object() ? record.value(f.key, json()) : json();
        vars_[f.key] = f.is_switch ? json(truth(v)) : json(chooser_text(v));
    }
    summary_ = controller_summary_text(vars_);
}

// An unknown key is ignored without a call to the listener. A known key triggers the call even
// when the value stays the same.
void ControllerForm::set(const std::string& key, const json& value) {
    const ControllerFormField* f = controller_form_field(key);
    if (!f) return;
    vars_[key] = f->is_switch ? json(truth(value)) : json(chooser_text(value));
    summary_ = controller_summary_text(vars_);
    if (changed) changed(key);
}

// Each field goes through set, so the listener is called once per field found in the record and
// meets a mix of old and new values until the last one. A record that is no object leaves the form
// untouched.
void ControllerForm::reload(const json& record) {
    if (!record.is_object()) return;
    for (const auto& f : controller_form_fields())
        if (record.contains(f.key)) set(f.key, record[f.key]);
}

}  // namespace vx::app
