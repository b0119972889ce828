#pragma once
// controller_config.json: what the control deck physically has, as the
// CONTROLLER CONFIG tab records it. 22 keys, always written in this order:
//   {"controller_type": "Vyra 2P", "controller_style": "Arcade Panel",
//    "players": 2, "max_players": 8, "buttons_per_player": 6,
//    "buttons_per_player_p1": 0, ... "led_enabled": true, "notes": ""}
// Loading fills missing keys with defaults and keeps everything else as read
// (no type checks); saving converts the tab's values and writes only the 22.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

enum class ConfigKind { Text, Count, Flag, Carried };

struct ControllerConfigKey {
    const char* key;
    ConfigKind kind;
};

// The 22 keys in file order.
const std::vector<ControllerConfigKey>& controller_config_keys();
json default_controller_config();

struct ControllerDef {
    std::string key;
    std::string label;
    // The settings key that holds the board's firmware page (FIRMWARE...
    // opens it); empty: the board has none. The addresses are the operator's
    // to give: a page named here would go dead with the maker's site.
    std::string firmware_setting;
};
inline constexpr const char* TREVLO_FIRMWARE_KEY = "trevlo_firmware_url";
inline constexpr const char* VYRA_FIRMWARE_KEY = "vyra_firmware_url";

// The controller types the tab offers, in order.
const std::vector<ControllerDef>& CONTROLLER_DEFS();

// The record from the file; any failure (missing, unreadable, malformed, not
// an object) gives the defaults. Never writes.
json load_controller_config(const std::filesystem::path& path);
json load_controller_config();  // the data folder's file

struct ControllerSaveResult {
    bool attempted = false;  // false: the tab's fields do not exist
    bool ok = false;
    std::string status;      // the tab's status label: "Saved." or "Save failed: ..."
};

// Builds the record from the tab's field values (key -> text, or a boolean for
// the check boxes), carrying `notes` over from `current`, and writes it. Only
// a written file replaces `current` and reports "Saved."; a value that does
// not convert or a failed write reports "Save failed: " and the reason and
// leaves both the file and `current` alone.
ControllerSaveResult save_controller_config(const json* tab_fields, json& current,
                                            const std::filesystem::path& path);
ControllerSaveResult save_controller_config(const json* tab_fields, json& current);

}  // namespace vx::app
