#include "AppState.hpp"

#include "app_settings.hpp"
#include "vx/app_paths.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

AppPaths AppPaths::of_data_folder() {
    AppPaths p;
    p.settings_file = vx::settings_file();
    p.config_file = vx::last_profile_file();
    p.controller_config_file = vx::controller_config_file();
    p.game_db_path = vx::game_db_file();
    p.default_profile_path = vx::profile_file("default.json");
    p.workstation_library_file = vx::workstation_library_file();
    p.workstation_buttonmap_dir = vx::workstation_buttonmap_dir();
    p.keymap_dir = vx::keymap_dir();
    p.animation_library_path = vx::animation_library_file();
    return p;
}

std::optional<std::string> SettingsStore::save(const json& data, OnFailure on_failure) {
    const std::string error = save_settings(file, data);
    const bool told_before = failing_;
    failing_ = !error.empty();
    if (failing_ && !told_before && on_failure == OnFailure::tell && write_failed)
        write_failed("The settings could not be saved to " + path_to_utf8(file) + ": " + error +
                     "\nThis session keeps the new values; the next start will not have them.");
    if (!values.is_object()) values = json::object();
    std::vector<std::string> keys;
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it) {
            values[it.key()] = it.value();
            keys.push_back(it.key());
        }
    if (changed && !keys.empty()) changed(keys);
    if (error.empty()) return std::nullopt;
    return error;
}

}  // namespace vx::app
