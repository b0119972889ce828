#pragma once
// Pin-map profiles: which LED index on the controller board lights which
// button. The board is addressed by index only; everything above it speaks in
// LED names such as "P1_A" or "MENU".
//
// Three profiles exist, for boards with 17, 20 and 32 LEDs. Two users keep
// them, and they differ on purpose:
//
//  * The service (namespace vx): `_pin_map_for_profile` decides what lights.
//    Its DEV20 table puts C with R1 and Z with R2 of each player on one LED.
//    `_normalize_pinmap_name` gives nothing for a name it does not know.
//
//  * The desktop service client (namespace vx::desktop_pinmap): a copy of the
//    tables used only to turn an LED index into the name it sends (the first
//    name in table order with that index) and to tell which names share an
//    LED. Its DEV20 copy places R1, L1, R2 and L2 of both players differently
//    (C with R2, Z with R1). Its `_normalize_pinmap_name` falls back to
//    STANDARD17 for a name it does not know.
//
// Both accept the same 14 written names (`PINMAP_ALIASES`): the text is
// trimmed, upper-cased and blanks become underscores, so "dev board 32"
// selects DEV32 while "DEV 32" (DEV_32) is unknown.
//
// Tables are ordered lists of (name, index); the order is what decides the
// representative name of an index. Every function returns a fresh copy that
// the caller may keep and change.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

inline constexpr std::string_view PINMAP_STANDARD17 = "STANDARD17";
inline constexpr std::string_view PINMAP_DEV20 = "DEV20";
inline constexpr std::string_view PINMAP_DEV32 = "DEV32";

struct PinMapEntry {
    std::string name;  // upper case
    int index = 0;
    bool operator==(const PinMapEntry&) const = default;
};

// LED name to LED index, in table order.
using PinMap = std::vector<PinMapEntry>;

// The written names and the profile each selects (14 entries).
const std::vector<std::pair<std::string_view, std::string_view>>& PINMAP_ALIASES();

// Trims, upper-cases, turns blanks into underscores and looks the name up in
// the alias table: the canonical profile name, or nothing for an unknown name.
std::optional<std::string> _normalize_pinmap_name(std::string_view written);

// Minimum LED count of a profile given by its canonical name: 17, 20 or 32
// (17 for anything else).
int pinmap_min_leds(std::string_view canonical);

// Profile chosen by LED count when no name is configured: 32 or more DEV32,
// 20 or more DEV20, fewer STANDARD17.
std::string pinmap_name_for_led_count(int count);

// The service's tables. STANDARD17 is the serial driver's own board table
// (its PIN_MAP): 17 names, one per LED.
PinMap _standard17_pin_map();
PinMap _dev20_pin_map();
PinMap _dev32_pin_map();

struct PinMapProfile {
    PinMap map;
    int min_leds = 17;  // highest index + 1: 17, 20 or 32
    std::string name;   // "STANDARD17", "DEV20" or "DEV32"
};

// The service's choice by name: DEV32 and DEV20 (aliases included) give their
// tables; everything else, unknown names included, a copy of the STANDARD17 table.
PinMapProfile _pin_map_for_profile(std::string_view written);

// Index of an LED name in a table (the name trimmed and upper-cased), or nothing.
std::optional<int> pin_map_lookup(const PinMap& map, std::string_view name);

// Highest index of the table plus 1; 1 for an empty table.
int pin_map_min_count(const PinMap& map);

// The first name in table order with that index, or nothing.
std::optional<std::string> pin_map_name_for_index(const PinMap& map, int index);

// Every name with that index, in table order.
std::vector<std::string> pin_map_names_sharing(const PinMap& map, int index);

namespace desktop_pinmap {

// Like vx::_normalize_pinmap_name, but an unknown name gives "STANDARD17".
std::string _normalize_pinmap_name(std::string_view written);

PinMap _standard17_pin_map();
PinMap _dev20_pin_map();  // the desktop's DEV20 copy (R1/L1/R2/L2 differ)
PinMap _dev32_pin_map();

struct Choice {
    PinMap map;
    std::string name;  // canonical profile name
};

// The desktop client's choice by name (unknown names: STANDARD17).
Choice _pin_map_for_profile(std::string_view written);

}  // namespace desktop_pinmap

}  // namespace vx
