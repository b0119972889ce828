/*
 * Builds the tables that tie control names to LED indices and picks one by a written profile name.
 * The name is brought to one spelling and looked up among the aliases, and the profile it stands
 * for selects the table. Lookups then walk that table from the front, so where several names share
 * an index, the order of entries decides which is found first. The desktop_pinmap functions offer
 * the same choice but differ in the order of the DEV20 shoulder buttons.
 */
#include "vx/pinmap.hpp"

#include "vx/text.hpp"

#include <algorithm>

namespace vx {

namespace {

// Brings a written name to the spelling of the alias table: " dev board 32 " becomes
// "DEV_BOARD_32".
std::string alias_form(std::string_view written) {
    std::string s = to_upper(trim(written));
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// Player buttons in the order the tables list them, with the index of each.
struct Button {
    const char* suffix;
    int index;
};

// Appends without looking for duplicates; player "P1" and suffix "A" make the name "P1_A".
void add_player(PinMap& map, const char* player, std::initializer_list<Button> buttons) {
    for (const auto& b : buttons) map.push_back({std::string(player) + "_" + b.suffix, b.index});
}

PinMap standard17() {
    PinMap m;
    add_player(m, "P1", {{"A", 0}, {"B", 1}, {"C", 2}, {"X", 3}, {"Y", 4}, {"Z", 5}});
    add_player(m, "P2", {{"A", 6}, {"B", 7}, {"C", 8}, {"X", 9}, {"Y", 10}, {"Z", 11}});
    m.insert(m.end(), {{"REWIND", 12}, {"P1_START", 13}, {"MENU", 14}, {"P2_START", 15}, {"TRACKBALL", 16}});
    return m;
}

// Both DEV20 forms list X, Y, R1, L1, A, B, R2, L2, Z, C per player; only the
// indices of the shoulder buttons differ. `base` is 0 for P1 and 8 for P2.
void add_dev20_player(PinMap& m, const char* player, int base, bool desktop_copy) {
    // Ten names share eight indices. With `base` 0, R1 is 6 like C and R2 is 2 like Z; in the
    // desktop form R1 is 2 like Z and R2 is 6 like C.
    const int r1 = desktop_copy ? 2 : 6, l1 = desktop_copy ? 3 : 7;
    const int r2 = desktop_copy ? 6 : 2, l2 = desktop_copy ? 7 : 3;
    add_player(m, player,
               {{"X", base + 0}, {"Y", base + 1}, {"R1", base + r1}, {"L1", base + l1}, {"A", base + 4},
                {"B", base + 5}, {"R2", base + r2}, {"L2", base + l2}, {"Z", base + 2}, {"C", base + 6}});
}

PinMap dev20(bool desktop_copy) {
    PinMap m;
    // The players take 0 to 7 and 8 to 15, which leaves 16 to 19 for the shared buttons and makes
    // 20 LEDs.
    add_dev20_player(m, "P1", 0, desktop_copy);
    add_dev20_player(m, "P2", 8, desktop_copy);
    m.insert(m.end(), {{"REWIND", 16}, {"P1_START", 17}, {"MENU", 18}, {"P2_START", 19}});
    return m;
}

PinMap dev32() {
    PinMap m;
    add_player(m, "P1",
               {{"A", 0}, {"B", 1}, {"C", 2}, {"X", 3}, {"Y", 4}, {"Z", 5}, {"R1", 2}, {"L1", 5}, {"R2", 2}, {"L2", 5}});
    add_player(m, "P2",
               {{"A", 6}, {"B", 7}, {"C", 8}, {"X", 9}, {"Y", 10}, {"Z", 11}, {"R1", 8}, {"L1", 11}, {"R2", 8},
                {"L2", 11}});
    m.insert(m.end(), {{"P1_START", 12},
                       {"P2_START", 13},
                       {"REWIND", 14},
                       {"MENU", 15},
                       {"COIN", 16},
                       {"COIN1", 16},
                       {"COIN2", 16},
                       {"P1_COIN", 16},
                       {"P2_COIN", 16},
                       {"TRACKBALL", 17},
                       {"P3_START", 18},
                       {"P4_START", 19}});
    add_player(m, "P3", {{"A", 20}, {"B", 21}, {"C", 22}, {"X", 23}, {"Y", 24}, {"Z", 25}});
    add_player(m, "P4", {{"A", 26}, {"B", 27}, {"C", 28}, {"X", 29}, {"Y", 30}, {"Z", 31}});
    // These repeat the indices of REWIND, MENU, the coin names and TRACKBALL. Coming last, they
    // leave the earlier names as the first match for 14 to 17.
    m.insert(m.end(), {{"ADMIN1", 14}, {"ADMIN2", 15}, {"ADMIN3", 16}, {"ADMIN4", 17}});
    return m;
}

}  // namespace

const std::vector<std::pair<std::string_view, std::string_view>>& PINMAP_ALIASES() {
    static const std::vector<std::pair<std::string_view, std::string_view>> table = {
        {"STANDARD", PINMAP_STANDARD17}, {"STD", PINMAP_STANDARD17},     {"DEFAULT", PINMAP_STANDARD17},
        {"17", PINMAP_STANDARD17},       {"STANDARD17", PINMAP_STANDARD17}, {"DEV", PINMAP_DEV20},
        {"DEVBOARD", PINMAP_DEV20},      {"DEV_BOARD", PINMAP_DEV20},    {"DEV_BOARD_20", PINMAP_DEV20},
        {"20", PINMAP_DEV20},            {"DEV20", PINMAP_DEV20},        {"DEV32", PINMAP_DEV32},
        {"DEV_BOARD_32", PINMAP_DEV32},  {"32", PINMAP_DEV32},
    };
    return table;
}

// Gives nothing for an unknown name and leaves the fallback to the caller.
std::optional<std::string> _normalize_pinmap_name(std::string_view written) {
    const std::string key = alias_form(written);
    for (const auto& [alias, profile] : PINMAP_ALIASES())
        if (key == alias) return std::string(profile);
    return std::nullopt;
}

int pinmap_min_leds(std::string_view canonical) {
    if (canonical == PINMAP_DEV32) return 32;
    if (canonical == PINMAP_DEV20) return 20;
    return 17;
}

// Picks the largest profile the count can fill: 25 LEDs give DEV20, and anything below 20, even
// zero, gives the standard one.
std::string pinmap_name_for_led_count(int count) {
    if (count >= 32) return std::string(PINMAP_DEV32);
    if (count >= 20) return std::string(PINMAP_DEV20);
    return std::string(PINMAP_STANDARD17);
}

PinMap _standard17_pin_map() { return standard17(); }
PinMap _dev20_pin_map() { return dev20(false); }
PinMap _dev32_pin_map() { return dev32(); }

// An unknown name gets the standard map, and `name` then says so, so a caller sees the profile
// really used rather than the text written.
PinMapProfile _pin_map_for_profile(std::string_view written) {
    const std::string name = _normalize_pinmap_name(written).value_or(std::string(PINMAP_STANDARD17));
    PinMapProfile p;
    if (name == PINMAP_DEV32) {
        p.map = _dev32_pin_map();
    } else if (name == PINMAP_DEV20) {
        p.map = _dev20_pin_map();
    } else {
        p.map = _standard17_pin_map();
    }
    // The count comes from the map itself: the highest index of DEV32 is 31, which gives 32.
    p.min_leds = std::max(17, pin_map_min_count(p.map));
    p.name = name == PINMAP_DEV32 || name == PINMAP_DEV20 ? name : std::string(PINMAP_STANDARD17);
    return p;
}

// Trims and ignores case, but unlike the alias lookup doesn't turn spaces into underscores:
// "p1_start" is found, "p1 start" is not.
std::optional<int> pin_map_lookup(const PinMap& map, std::string_view name) {
    const std::string key = to_upper(trim(name));
    for (const auto& e : map)
        if (e.name == key) return e.index;
    return std::nullopt;
}

int pin_map_min_count(const PinMap& map) {
    // Starting at -1 makes an empty map come out as 0 LEDs, which the return raises to 1.
    int highest = -1;
    for (const auto& e : map) highest = std::max(highest, e.index);
    return highest + 1 < 1 ? 1 : highest + 1;
}

// Gives the first name listed for the index; pin_map_names_sharing gives them all, for DEV32 and
// 14 "REWIND" and "ADMIN1".
std::optional<std::string> pin_map_name_for_index(const PinMap& map, int index) {
    for (const auto& e : map)
        if (e.index == index) return e.name;
    return std::nullopt;
}

std::vector<std::string> pin_map_names_sharing(const PinMap& map, int index) {
    std::vector<std::string> out;
    for (const auto& e : map)
        if (e.index == index) out.push_back(e.name);
    return out;
}

namespace desktop_pinmap {

std::string _normalize_pinmap_name(std::string_view written) {
    // The vx:: is needed: without it the name would find this function itself. Unlike that one,
    // this version always yields a profile.
    return vx::_normalize_pinmap_name(written).value_or(std::string(PINMAP_STANDARD17));
}

PinMap _standard17_pin_map() { return standard17(); }
PinMap _dev20_pin_map() { return dev20(true); }
PinMap _dev32_pin_map() { return dev32(); }

Choice _pin_map_for_profile(std::string_view written) {
    const std::string name = _normalize_pinmap_name(written);
    if (name == PINMAP_DEV32) return {_dev32_pin_map(), name};
    if (name == PINMAP_DEV20) return {_dev20_pin_map(), name};
    return {_standard17_pin_map(), std::string(PINMAP_STANDARD17)};
}

}  // namespace desktop_pinmap

}  // namespace vx
