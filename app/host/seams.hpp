#pragma once
// What the main window and its deck tab use of the other tabs. Each tab's
// class derives from its services class here and overrides what it offers;
// an operation a tab does not offer (or a tab that is not built) does nothing,
// the same as an operation whose widgets do not exist yet.

#include <optional>
#include <string>
#include <utility>

#include "AppTab.hpp"
#include "vx/json_io.hpp"

namespace vx {

// The GAME MANAGER tab.
class GameManagerServices : public AppTab {
public:
    using AppTab::AppTab;
    virtual void gm_new_game() {}
    virtual void gm_save_changes() {}
    virtual void gm_reload_db() {}
    virtual void game_import() {}
    virtual void game_export() {}
    virtual void save_keymap_from_vexilon() {}
    // event: "", "start" or "end".
    virtual void apply_game_profile(const std::string& rom_key, const std::string& event = {}) {}
    virtual void _refresh_gm_list(bool autoselect = true) {}
    virtual void _on_gm_select() {}
    virtual void _gm_refresh_reference_lists() {}
    virtual void _gm_sync_button_assignment_colors() {}
    // Whether the tab's title list (gm_list) exists.
    virtual bool has_game_list() const { return false; }
};

// The FX EDITOR tab.
class FxEditorServices : public AppTab {
public:
    using AppTab::AppTab;
    virtual void _ensure_quick_fx_library_entries() {}
    virtual void _ensure_effects_preset_library_entries() {}
    virtual void _fx_editor_load_selected_fx() {}
    virtual void _fx_assets_refresh() {}
    virtual void _fx_editor_refresh_asset_cards() {}
    virtual void _fx_editor_refresh_profile_choices() {}
    virtual void _fx_editor_sync_grid_button_colors() {}
    virtual void _fx_editor_draw_preview() {}
    virtual void _fx_editor_draw_waveform() {}
    virtual void _ensure_banner_image() {}
    // The trim window as fractions; the whole sound while the controls do not exist.
    virtual std::pair<double, double> _fx_editor_trim_bounds() const { return {0.0, 1.0}; }
    // An analysis cut to the trim window; the whole window leaves it as it is.
    virtual json _fx_editor_trim_analysis(const json& analysis) const { return analysis; }
    // Whether fx_editor_window exists.
    virtual bool has_editor_window() const { return false; }
};

// The EMULATOR tab with its virtual deck and layout designer.
class EmulatorServices : public AppTab {
public:
    using AppTab::AppTab;
    virtual void _vyra_preview_from_rom(const std::string& rom_key) {}
    virtual void _vyra_refresh_list() {}
    virtual void _vyra_on_select() {}
    virtual void _vyra_refresh_button_map_list() {}
    virtual void _vyra_refresh_effect_list() {}
    virtual void _vyra_refresh_animation_list() {}
    virtual void _vyra_refresh_event_assignment_list(const std::string& rom_key = {}) {}
    // The virtual deck (vyra_emulator): whether it exists, and its operations.
    virtual bool has_virtual_deck() const { return false; }
    virtual void apply_snapshot(const json& snapshot) {}
    virtual void trigger_event(const std::string& event) {}
    virtual void _stop_pulse_loop() {}
};

// The CONTROLLER CONFIG tab, the service launcher and the self-test.
class ConfigServices : public AppTab {
public:
    using AppTab::AppTab;
    // reason: "startup", "status" or "settings"; whether the service runs afterwards.
    virtual bool _offer_start_lumora_if_offline(const std::string& reason, bool force = false) { return false; }
    virtual bool _ensure_lumora_running_on_startup(double wait_seconds = 4.0) { return false; }
    virtual void _init_dev_smoke_runner() {}
    virtual void _controller_reload() {}
    virtual void _save_app_settings() {}
    virtual void _save_frontend_settings() {}
    // controller_vars as key -> value while the tab's fields exist.
    virtual std::optional<json> controller_vars() const { return std::nullopt; }
    // Sets a switch of the tab's app-settings box (effects_enabled, ...) when it exists.
    virtual void set_app_config_var(const std::string& key, const json& value) {}
};

}  // namespace vx
