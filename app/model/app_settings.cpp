/*
 * Reads, completes and writes the settings object and interprets single values. load_settings
 * gives the raw content, settings_with_defaults makes an object of it, and the readers take a
 * fallback for what is missing or of the wrong form. Nothing is cached here apart from the
 * defaults table, so callers hold the settings and pass them in.
 */
#include "app_settings.hpp"

#include "vx/switch_value.hpp"

namespace vx::app {

const json& SETTINGS_DEFAULTS() {
    static const json defaults = [] {
        json d = json::object();
        d["skip_splash"] = false;
        d["skip_startup_sound"] = false;
        d["fx_editor_video_enabled"] = true;
        d["fx_editor_video_audio_enabled"] = true;
        d["auto_launch_lumora"] = true;
        d["card_outlines_enabled"] = true;
        d["tray_enabled"] = true;
        d["driver_baud"] = 230400;
        d["effects_enabled"] = true;
        d["effects_seed"] = 1337;
        d["effects_preset_id"] = "showroom_default";
        d["external_game_files_enabled"] = false;
        d["external_game_files_include_in_library"] = false;
        d["external_game_files_prefer_external"] = false;
        d["external_colors_ini_path"] = "";
        d["external_controls_xml_path"] = "";
        return d;
    }();
    return defaults;
}

json load_settings(const std::filesystem::path& path) {
    JsonLoad loaded = _safe_load_json(path);
    if (!loaded.ok) return json::object();
    return std::move(loaded.value);
}

// Only absent keys are filled. A key that is present keeps its value even if that is null or of
// another type, which is why the readers still need a fallback.
json settings_with_defaults(const json& loaded) {
    json settings = loaded.is_object() ? loaded : json::object();
    for (auto it = SETTINGS_DEFAULTS().begin(); it != SETTINGS_DEFAULTS().end(); ++it)
        if (!settings.contains(it.key())) settings[it.key()] = it.value();
    return settings;
}

std::string save_settings(const std::filesystem::path& path, const json& data) {
    try {
        // Data that is not an object becomes an empty one, so the merge has no keys to set.
        merge_write_json_object(path, data.is_object() ? data : json::object(), 2);
        return {};
    } catch (const std::exception& e) {
        // The reason is copied into the returned string before the exception goes away.
        return e.what();
    }
}

bool value_is_on(const json& value) { return switch_value(value, false); }

bool setting_is_on(const json& settings, const std::string& key, bool fallback) {
    if (!settings.is_object()) return fallback;
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    return switch_value(*it, fallback);
}

std::string setting_text(const json& settings, const std::string& key, const std::string& fallback) {
    if (!settings.is_object()) return fallback;
    auto it = settings.find(key);
    if (it == settings.end()) return fallback;
    if (it->is_string()) return it->get<std::string>();
    // Whole numbers become text, so 1337 gives "1337"; booleans and fractions such as 2.5 give the
    // fallback.
    if (it->is_number_integer() || it->is_number_unsigned()) return std::to_string(it->get<long long>());
    return fallback;
}

}  // namespace vx::app
