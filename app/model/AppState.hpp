#pragma once
// The shared model of one window object of the desktop application. The main
// window and every tab work on the same AppState, which each tab receives by
// reference; widgets stay in the tabs. GUI thread only, except where a field
// says otherwise.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "AudioFXEngine.hpp"
#include "Effects/presets.hpp"
#include "FXLibrary.hpp"
#include "ServiceAdapter.hpp"
#include "vx/json_io.hpp"

namespace vx {

struct AppState {
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Settings: the in-memory copy of vx_settings.json and its path.
    std::filesystem::path settings_file;
    json app_settings = json::object();
    void save_settings(const json& data) const;  // merge-write to settings_file

    // Data paths, taken once at start-up.
    std::filesystem::path config_file;  // last_profile.cfg
    std::filesystem::path controller_config_file;
    std::filesystem::path game_db_path;
    std::filesystem::path default_profile_path;
    std::filesystem::path workstation_library_file;
    std::filesystem::path workstation_buttonmap_dir;
    std::filesystem::path keymap_dir;
    std::filesystem::path animation_library_path;

    // External game files (Colors.ini, controls.xml): their parsed maps and state.
    json external_game_files = json::object();

    // Service connection.
    std::optional<std::string> driver_port;
    std::optional<std::string> port;
    json lumora_port;  // the setting as found (any value), null when absent
    std::unique_ptr<adapter::Arcade> cab;
    bool _lumora_checked_on_startup = false;
    std::string _lumora_launch_last_error;
    std::string _lumora_launch_last_target;

    // Deck state.
    json led_state = json::object();
    json pulse_controls = json::object();
    json color_clipboard;
    json controller_config = json::object();
    std::string current_controller_mode = "UNKNOWN";

    // Effects engine.
    PresetMap effects_preset_map{{}};
    bool effects_enabled = true;
    std::string effects_preset_id = "showroom_default";
    std::set<std::string> effects_pending_presses;
    bool effects_in_game = false;
    bool effects_has_credits = false;

    // Who drives the LEDs.
    bool animating = false;
    bool mapping_mode = false;
    bool diag_mode = false;
    bool attract_active = false;
    double last_activity_ts = 0.0;
    int _attract_offset = 0;
    bool vyra_static_preview_lock = false;

    std::string status_text = "Initializing...";

    // Games.
    json game_db = json::object();
    json game_rows = json::array();
    json game_col_map = json::object();
    std::string game_title_key;
    std::string selected_rom;
    bool _syncing_game_selection = false;
    json gm_rows = json::array();
    std::string gm_title_key;
    std::string gm_selected_rom;
    bool override_enabled = true;

    // Per-game FX fields and previews.
    json fx_active = json::object();
    int _fx_offset = 0;
    std::string fx_speed;
    std::string fx_selected_rom;
    std::string fx_on_start = "NONE";
    std::string fx_on_end = "NONE";
    json fx_presets = json::array();
    json fx_assignments = json::object();
    json fx_library_cache = json::object();
    std::string fx_lib_selected_id;

    // Sound.
    std::string audio_wav_path;
    std::string audio_source_path;
    std::string audio_tmp_path;
    std::string audio_trim_preview_path;
    std::string audio_trim_preview_key;
    json audio_analysis;
    json audio_sequence;
    std::unique_ptr<AudioFXEngine> audio_engine;
    std::unique_ptr<FXLibrary> fx_library;

    // Game-input library state (joysticks are opened by the input poll).
    bool sdl_on = false;
};

}  // namespace vx
