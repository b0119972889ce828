/*
 * Turns the stored settings into the values the column edits, and turns those edits back into the
 * object a save writes or a request for the driver. A view builds its variables with
 * app_config_vars_from, collects the keys it altered, and passes both to app_settings_to_write.
 * Stored numbers become text on the way in, and the request builders parse that text back into
 * integers. The layout, baud and preset pickers fall back to an entry of their own when the stored
 * value is unusable. Apart from fixed tables built on first use, nothing is kept between calls.
 */
#include "app_settings_rules.hpp"

#include <algorithm>
#include <cctype>

#include "app_settings.hpp"
#include "vx/pinmap.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

const char* SHOWROOM_ID = "showroom_default";
const char* SHOWROOM_NAME = "Showroom Default";

// Gives any JSON value a text form: strings come back without quotes and other kinds as JSON text,
// so a stored number 32 reads "32". A settings value that is not an object, a missing key and null
// all give "".
std::string text_of(const json& settings, const char* key) {
    const auto it = settings.is_object() ? settings.find(key) : settings.end();
    if (!settings.is_object() || it == settings.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return it->get<bool>() ? "True" : "False";
    return it->dump();
}

bool switch_default(const std::string& key) {
    const json& d = SETTINGS_DEFAULTS();
    // The contains test must come first, because indexing a const object with a missing key is
    // undefined in this JSON library.
    return d.contains(key) && d[key].is_boolean() ? d[key].get<bool>() : false;
}

json integer_or_null(const std::string& text) {
    // stoll alone would read "12abc" as 12 and accept a sign or leading spaces; this test turns
    // such texts into null.
    if (!all_digits(text)) return nullptr;
    try {
        return std::stoll(text);
    } catch (...) {
        return nullptr;  // too long for a number: left out, as any non-number
    }
}

}  // namespace

const std::vector<AppConfigKey>& app_config_keys() {
    // The flag fixes the type of each variable: true gives a bool, false a text. Code that reads a
    // variable with get relies on that type.
    static const std::vector<AppConfigKey> keys = {
        {"skip_splash", true},
        {"skip_startup_sound", true},
        {"auto_launch_lumora", true},
        {"card_outlines_enabled", true},
        {"tray_enabled", true},
        {"fx_editor_video_enabled", true},
        {"fx_editor_video_audio_enabled", true},
        {"effects_enabled", true},
        {"effects_preset_id", false},
        {"driver_baud", false},
        {"lumora_led_count", false},
        {"lumora_pinmap", false},
        {"external_game_files_enabled", true},
        {"external_game_files_include_in_library", true},
        {"external_game_files_prefer_external", true},
        {"external_colors_ini_path", false},
        {"external_controls_xml_path", false},
    };
    return keys;
}

json app_config_vars_from(const json& settings) {
    json vars = json::object();
    for (const auto& [key, is_switch] : app_config_keys()) {
        if (is_switch) vars[key] = setting_is_on(settings, key, switch_default(key));
        else vars[key] = text_of(settings, key);
    }
    if (vars["effects_preset_id"].get<std::string>().empty()) vars["effects_preset_id"] = SHOWROOM_ID;
    return vars;
}

json app_settings_to_write(const json& vars, const std::set<std::string>& changed) {
    json out = json::object();
    for (const auto& [key, is_switch] : app_config_keys()) {
        (void)is_switch;
        // A marked key missing from the variables is written as null, and a marked name outside
        // the table is ignored. With no marks the result is an empty object.
        if (changed.count(key)) out[key] = vars.value(key, json());
    }
    return out;
}

const std::vector<LedLayout>& LED_LAYOUTS() {
    // initial_layout_label picks these rows by index and led_layout_of falls back to the first, so
    // a reordering must change both.
    static const std::vector<LedLayout> layouts = {
        {"Standard (17 LEDs)", "STANDARD17", 17},
        {"Dev Board (20 LEDs)", "DEV20", 20},
        {"Trevlo DevBoard (32 LEDs)", "DEV32", 32},
    };
    return layouts;
}

LedLayout led_layout_of(const std::string& label) {
    for (const auto& l : LED_LAYOUTS())
        if (l.label == label) return l;
    return LED_LAYOUTS().front();
}

const std::vector<std::string>& BAUD_CHOICES() {
    static const std::vector<std::string> bauds = {"230400", "115200", "460800"};
    return bauds;
}

bool all_digits(const std::string& s) {
    // The parameter is unsigned char because isdigit is undefined for negative char values.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

std::string initial_layout_label(const json& settings) {
    // The service reads the same names through the alias table, so DEVBOARD
    // and DEV_BOARD select the board the service will drive.
    const std::string written = trim(text_of(settings, "lumora_pinmap"));
    const std::string name = written.empty() ? std::string() : _normalize_pinmap_name(written).value_or(std::string());
    const std::string count = trim(text_of(settings, "lumora_led_count"));
    // Either setting is enough, and the larger board is tested first: pin map DEV20 with count 32
    // selects the 32 LED label.
    if (name == "DEV32" || count == "32") return LED_LAYOUTS()[2].label;
    if (name == "DEV20" || count == "20") return LED_LAYOUTS()[1].label;
    return LED_LAYOUTS()[0].label;
}

std::string initial_baud_choice(const json& settings) {
    const std::string stored = text_of(settings, "driver_baud");
    // A digit text outside BAUD_CHOICES is kept, so "9600" comes back as "9600", while "fast" or
    // "" gives "230400".
    return all_digits(stored) ? stored : BAUD_CHOICES().front();
}

std::vector<PresetChoice> preset_choices(const PresetMap& presets) {
    std::vector<PresetChoice> out;
    for (const auto& p : presets) out.push_back({p.preset_id, p.name});
    if (out.empty()) out.push_back({SHOWROOM_ID, SHOWROOM_NAME});
    return out;
}

std::string offered_preset_id(const PresetMap& presets, const std::string& stored) {
    if (presets.empty()) return stored == SHOWROOM_ID ? stored : std::string(SHOWROOM_ID);
    return presets.contains(stored) ? stored : std::string(SHOWROOM_ID);
}

std::string preset_name_of(const PresetMap& presets, const std::string& id) {
    const EffectPreset* p = presets.find(id);
    return p ? p->name : std::string(SHOWROOM_NAME);
}

std::string preset_description(const PresetMap& presets, const std::string& id) {
    const EffectPreset* p = presets.find(id);
    return p ? p->description : std::string("Preset unavailable.");
}

std::string preset_id_of_name(const PresetMap& presets, const std::string& name, const std::string& current) {
    // Where two presets share a name, the first in map order wins. Going through preset_choices
    // lets the showroom name resolve even for an empty map.
    for (const auto& c : preset_choices(presets))
        if (c.name == name) return c.id;
    return current;
}

DriverRequest layout_request(const std::string& port, const json& vars, const LedLayout& layout) {
    DriverRequest r;
    r.driver_port = port;
    r.driver_baud = integer_or_null(vars.value("driver_baud", std::string()));
    // Count and pin map come from the chosen layout and not from the variables; only the baud is
    // read from those.
    r.led_count = layout.count;
    r.pinmap = layout.pinmap;
    return r;
}

DriverRequest baud_request(const std::string& port, const json& vars, const std::string& baud) {
    DriverRequest r;
    r.driver_port = port;
    r.driver_baud = integer_or_null(baud);
    r.led_count = integer_or_null(vars.value("lumora_led_count", std::string()));
    const std::string pinmap = vars.value("lumora_pinmap", std::string());
    // The pin map stays unset for an empty text, which keeps "no pin map chosen" distinct from a
    // map with an empty name.
    if (!pinmap.empty()) r.pinmap = pinmap;
    return r;
}

}  // namespace vx::app
