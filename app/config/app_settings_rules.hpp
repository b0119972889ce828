#pragma once
// The APP SETTINGS column's rules without widgets: the 17 settings keys it
// edits (`app_config_vars`), the LED layout and baud choices with their
// initial picks, the preset chooser's names, and the driver requests the
// layout and baud choosers send.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/presets.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

struct AppConfigKey {
    const char* key;
    bool is_switch;
};
// The 17 keys in table order.
const std::vector<AppConfigKey>& app_config_keys();


// The variables from the settings: switches by the shared switch rule with
// the column's defaults, texts as text (absent or empty: "").
json app_config_vars_from(const json& settings);

// The keys one save writes: the variables of the `changed` keys, in table
// order. A save writes only what its view changed, so a value another view
// or the lighting service wrote meanwhile is not put back.
json app_settings_to_write(const json& vars, const std::set<std::string>& changed);

struct LedLayout {
    std::string label;
    std::string pinmap;
    int count;
};
const std::vector<LedLayout>& LED_LAYOUTS();
// The layout of a label; STANDARD17 / 17 for a label not in the list.
LedLayout led_layout_of(const std::string& label);
const std::vector<std::string>& BAUD_CHOICES();

// The labels the choosers show at build, read through the pin-map alias
// table; the stored keys are not changed by this.
std::string initial_layout_label(const json& settings);
std::string initial_baud_choice(const json& settings);

bool all_digits(const std::string& s);

// The preset chooser: names in map order ("Showroom Default" alone for an
// empty map), the id a stored value stands for, and the description line.
struct PresetChoice {
    std::string id;
    std::string name;
};
std::vector<PresetChoice> preset_choices(const PresetMap& presets);
// The stored id when the chooser offers it, else "showroom_default".
std::string offered_preset_id(const PresetMap& presets, const std::string& stored);
std::string preset_name_of(const PresetMap& presets, const std::string& id);
std::string preset_description(const PresetMap& presets, const std::string& id);
// The id of a chosen name; `current` when no preset has that name.
std::string preset_id_of_name(const PresetMap& presets, const std::string& name, const std::string& current);

// A "RECONNECT_DRIVER" as the choosers send it: numbers only from digit
// texts, the pin map only when not empty.
struct DriverRequest {
    std::string driver_port;
    json driver_baud;  // integer or null (left out)
    json led_count;    // integer or null (left out)
    std::optional<std::string> pinmap;
};
DriverRequest layout_request(const std::string& port, const json& vars, const LedLayout& layout);
DriverRequest baud_request(const std::string& port, const json& vars, const std::string& baud);

}  // namespace vx::app
