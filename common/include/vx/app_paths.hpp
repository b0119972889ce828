#pragma once
// Where the programs keep their data: one data folder below the application
// root, shared by VexilonV2, Lumora and Cuevane when installed side by side.
//
// The root is chosen once per process: the first of <exe>/_internal and <exe>
// that holds a "data" or "assets" folder, else the executable's folder.

#include <filesystem>
#include <string>

namespace vx {

namespace fs = std::filesystem;

// The application root (fixed for the life of the process).
const fs::path& app_root();

// Chooses the root among the packaged candidates beside an executable folder.
fs::path choose_app_root(const fs::path& exe_dir);

// Folder of the running executable.
fs::path executable_dir();

// Tests run library code against a temporary root of their own.
void override_app_root_for_tests(const fs::path& root);

struct AppDirs {
    fs::path APP_ROOT;
    fs::path DATA_DIR;
    fs::path CONFIG_DIR;
    fs::path GAMES_DIR;
    fs::path LIBRARY_DIR;
    fs::path PROFILES_DIR;
    fs::path KEYMAP_DIR;
    fs::path WORKSTATION_DIR;
    fs::path WORKSTATION_BUTTONMAP_DIR;
    fs::path DECKS_DIR;
    fs::path LOGS_DIR;    // created by whoever opens a log there
    fs::path ASSETS_DIR;  // read only
};

const AppDirs& app_dirs();

fs::path settings_file();
fs::path controller_config_file();
fs::path theme_file();
fs::path last_profile_file();
fs::path deck_config_file();
fs::path game_db_file();  // tests which files exist, on every call
fs::path fx_library_file();
fs::path animation_library_file();
fs::path workstation_library_file();
fs::path workstation_buttonmap_dir();
fs::path keymap_dir();
fs::path profile_file(const std::string& name);
fs::path decks_dir();
fs::path console_palette_file();
fs::path runtime_error_log_file();
fs::path logs_dir();
fs::path assets_dir();

// Creates the nine data folders (not logs). Throws on failure.
void ensure_runtime_dirs();

void _move_if_needed(const fs::path& src, const fs::path& dst);
void _merge_keymaps_legacy(const fs::path& legacy_dir, const fs::path& new_dir);
void merge_legacy_special_records_into_v3(const fs::path& legacy_path, const fs::path& v3_path);

// Moves an older installation's files into the data folder, seeds the game
// database and adds its special records. Folder and move failures throw.
void migrate_legacy_runtime_files();

}  // namespace vx
