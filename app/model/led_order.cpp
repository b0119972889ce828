/*
 * Works out how many buttons a player has and in which order LED names are listed. Counts are read
 * through a `ButtonCountSource`, clamped, and used to cut the action suffix list for a player
 * card. The ordering functions merge the names of the lighting state with those of the client, put
 * the known names first and the rest after them. The animation list starts from that order and
 * then drops names whose LED index was already taken.
 */
#include "led_order.hpp"

#include <algorithm>
#include <set>

#include "AppState.hpp"
#include "ServiceAdapter.hpp"
#include "value_read.hpp"
#include "vx/text.hpp"

namespace vx::app::led {

namespace {

// Must not exceed the length of `_action_suffix_order`, because `_player_card_buttons` indexes
// that list with counts up to this value.
constexpr int MAX_BUTTONS = 10;

// Once `tab_field` is set its answer is final: a key the form lacks gives nullopt and is not
// looked up in the loaded configuration.
std::optional<json> raw_count(const ButtonCountSource& source, std::string_view key) {
    if (source.tab_field) return source.tab_field(key);
    if (source.controller_config && source.controller_config->is_object()) {
        const auto it = source.controller_config->find(std::string(key));
        if (it != source.controller_config->end()) return *it;
    }
    return std::nullopt;
}

}  // namespace

// The result holds pointers into `deck`, not copies, so later edits show at once and the deck must
// outlive the source.
ButtonCountSource button_count_source(const DeckModel& deck) {
    ButtonCountSource source;
    source.controller_config = &deck.controller_config;
    if (deck.controller_form.is_object())
        source.tab_field = [form = &deck.controller_form](std::string_view key) -> std::optional<json> {
            // Checked again at each call, since the form can stop being an object after the source
            // was built.
            if (!form->is_object()) return std::nullopt;
            const auto it = form->find(std::string(key));
            if (it == form->end()) return std::nullopt;
            return *it;
        };
    return source;
}

const std::vector<std::string>& _action_suffix_order() {
    static const std::vector<std::string> s = {"A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2"};
    return s;
}

const std::vector<std::string>& system_led_names() {
    static const std::vector<std::string> s = {
        "REWIND",    "REWIND_ALT", "MENU",      "COIN",     "COIN1",    "COIN2",   "P1_COIN",
        "P2_COIN",   "TRACKBALL",  "SPINNER_X", "SPINNER_Y", "L_FLIPPER", "L_NUDGE", "R_FLIPPER",
        "R_NUDGE",   "ADMIN1",     "ADMIN2",    "ADMIN3",   "ADMIN4",
    };
    return s;
}

// With the limit at 10, a value of 14 gives 10 and 0 gives 1; a value that is no whole number
// gives the fallback, clamped the same way.
int _clamp_button_count(const json& value, int fallback) {
    const auto n = whole_number(value);
    const long long v = n ? *n : fallback;
    return static_cast<int>(std::clamp<long long>(v, 1, MAX_BUTTONS));
}

// A player's own key overrides the base count only when it is at least 1. With a base of 6,
// `buttons_per_player_p2` = 8 gives player 2 eight buttons, 12 gives ten, and 0 or a missing key
// leaves six.
int _configured_buttons_per_player(const ButtonCountSource& source, const json& player, int fallback) {
    const int base = _clamp_button_count(raw_count(source, "buttons_per_player").value_or(json(fallback)), fallback);
    const long long number = whole_number(player).value_or(0);
    if (number < 1) return base;
    const std::string key = "buttons_per_player_p" + std::to_string(number);
    const long long over = whole_number(raw_count(source, key).value_or(json(0))).value_or(0);
    if (over >= 1) return static_cast<int>(std::min<long long>(over, MAX_BUTTONS));
    return base;
}

std::vector<std::string> _player_card_buttons(const json& led_state, const ButtonCountSource& source,
                                              const json& player) {
    const long long number = whole_number(player).value_or(0);
    const std::string prefix = "P" + std::to_string(number) + "_";
    const int count = _configured_buttons_per_player(source, player);
    // An empty or non-object state switches the filter off, so the card shows its full set of
    // names instead of none.
    const bool filter = led_state.is_object() && !led_state.empty();
    std::vector<std::string> names;
    const auto add = [&](const std::string& n) {
        if (!filter || led_state.contains(n)) names.push_back(n);
    };
    for (int i = 0; i < count; ++i) add(prefix + _action_suffix_order()[i]);
    add(prefix + "START");
    return names;
}

ClientLeds ClientLeds::of(const adapter::Arcade* client) {
    if (!client) return {};
    return {client->LEDS(), client->_name_to_index()};
}

std::vector<std::string> _ordered_led_keys(const json& led_state, const ClientLeds& client) {
    std::set<std::string> candidates;
    if (led_state.is_object())
        for (const auto& [k, v] : led_state.items()) candidates.insert(k);
    for (const auto& [name, index] : client.LEDS) candidates.insert(name);

    std::vector<std::string> out;
    std::set<std::string> taken;
    const auto add = [&](const std::string& n) {
        // A name is listed only if the state or the client knows it, and only at its first place.
        // `P1_COIN` is offered by the player loop and again by the system names, but appears once.
        if (candidates.count(n) && taken.insert(n).second) out.push_back(n);
    };
    // The action buttons of all four players come before the first START or COIN name.
    for (int p = 1; p <= 4; ++p)
        for (const auto& s : _action_suffix_order()) add("P" + std::to_string(p) + "_" + s);
    for (int p = 1; p <= 4; ++p) {
        add("P" + std::to_string(p) + "_START");
        add("P" + std::to_string(p) + "_COIN");
    }
    for (const auto& n : system_led_names()) add(n);

    std::vector<std::string> rest;
    for (const auto& n : candidates)
        if (!taken.count(n)) rest.push_back(n);
    // Sorted without regard to case. The input comes from a sorted set and the sort is stable, so
    // names that differ only in case keep a fixed order.
    std::stable_sort(rest.begin(), rest.end(),
                     [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

std::vector<std::string> _animation_led_keys(const json& led_state, const ClientLeds& client) {
    const auto ordered = _ordered_led_keys(led_state, client);
    if (ordered.empty()) {
        std::vector<std::string> names;
        for (const auto& [name, index] : client.LEDS) names.push_back(name);
        return names;
    }
    if (client.name_to_index.empty()) return ordered;
    std::vector<std::string> out;
    std::set<int> lit;
    for (const auto& name : ordered) {
        const auto index = pin_map_lookup(client.name_to_index, name);
        // Names without a known index are kept, as nothing shows that they share an LED. If `P1_C`
        // and `P1_R1` both map to index 4, `P1_C` stays because C precedes R1 in the suffix order.
        if (index && !lit.insert(*index).second) continue;
        out.push_back(name);
    }
    return out;
}

std::vector<std::string> _effect_button_names(const json& led_state, const ClientLeds& client) {
    auto names = _ordered_led_keys(led_state, client);
    if (!names.empty()) return names;
    if (led_state.is_object())
        for (const auto& [k, v] : led_state.items()) names.push_back(k);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vx::app::led
