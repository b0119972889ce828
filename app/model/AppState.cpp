#include "AppState.hpp"

#include "app_settings.hpp"
#include "vx/app_paths.hpp"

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

void SettingsPart::save(const json& data) {
    save_settings(file, data);
    if (!values.is_object()) values = json::object();
    if (data.is_object())
        for (auto it = data.begin(); it != data.end(); ++it) values[it.key()] = it.value();
}

bool GameCatalogue::select(const std::string& rom, const std::string& source) {
    if (syncing_ || (rom == selected_rom_ && source == selection_source_)) return false;
    selected_rom_ = rom;
    selection_source_ = source;
    return true;
}

}  // namespace vx::app
