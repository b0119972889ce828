#pragma once
// The queries and commands the session and the windows (start-up, the loops,
// the banner) make of a tab; tabs never use them on each other. Change
// notices and requests between tabs do not go here (they are AppEvents
// signals). Each interface is pure; its Null... implementation stands in for
// a tab that is not built or failed to build, and answers as a tab without
// widgets would.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app {

class GameListView;

// The VEXILON tab.
class DeckServices {
public:
    virtual ~DeckServices() = default;
    // The game title list (a view of the one game-list model, which follows
    // AppEvents::game_selected itself); nullptr while it does not exist.
    virtual GameListView* game_listbox() = 0;
    // Start-up's LED profile steps.
    virtual void create_default_profile() = 0;
    virtual void autoload_last_profile() = 0;
};

// The GAME MANAGER tab.
class GameManagerServices {
public:
    virtual ~GameManagerServices() = default;
    virtual void gm_new_game() = 0;
    virtual void gm_save_changes() = 0;
    // Whether the tab's title list (gm_list) exists.
    virtual bool has_game_list() const = 0;
    // The editor's fields (gm_fields): whether they exist, whether one key
    // does, and setting a text field by key.
    virtual bool has_editor_fields() const = 0;
    virtual bool has_gm_field(const std::string& key) const = 0;
    virtual void set_gm_field(const std::string& key, const std::string& value) = 0;
    // The override check box (override_enabled_var).
    virtual void set_override_enabled(bool on) = 0;
    virtual void set_gm_selected_rom(const std::string& rom) = 0;
    // The title list (gm_list), like DeckServices::game_listbox.
    virtual GameListView* gm_listbox() = 0;
};

// The FX EDITOR tab.
class FxEditorServices {
public:
    virtual ~FxEditorServices() = default;
    virtual void _fx_editor_draw_waveform() = 0;
    virtual void _ensure_banner_image() = 0;
    // The banner strip's intro video: the VEXILON tab stops it (strip kept)
    // and lets it play again.
    virtual void _stop_fx_editor_video(bool hide_strip = false) = 0;
    virtual void clear_fx_video_played() = 0;
    // The trim window as fractions; the whole sound while the controls do not exist.
    virtual std::pair<double, double> _fx_editor_trim_bounds() const = 0;
    // Whether fx_editor_window exists.
    virtual bool has_editor_window() const = 0;
    // The sound status line (wave_status) beside LOAD SOUND.
    virtual void _fx_editor_set_wave_status(const std::string& text) = 0;
};

// The EMULATOR tab with its virtual deck and layout designer.
class EmulatorServices {
public:
    virtual ~EmulatorServices() = default;
    virtual void _vyra_preview_from_rom(const std::string& rom_key) = 0;
    // The virtual deck (vyra_emulator): whether it exists, and its operations.
    virtual bool has_virtual_deck() const = 0;
    // Whether the deck is on screen now: a loop that repaints it every pass
    // leaves a hidden deck alone (it catches up within a pass once shown).
    virtual bool virtual_deck_on_screen() const = 0;
    // Shows `snapshot` (LED id -> record); an empty one leaves the picture
    // to the deck, which pulls it from its hardware-snapshot callback.
    virtual void apply_snapshot(const json& snapshot) = 0;
    // With `deck_only` the event plays on screen only and sends nothing to
    // the service (a preview that sends its own frames runs beside it).
    virtual void trigger_event(const std::string& event, bool deck_only = false) = 0;
    virtual void _stop_pulse_loop() = 0;
    // The ids of the LEDs the deck draws (empty without a deck).
    virtual std::vector<std::string> vyra_led_ids() const = 0;
    // Paints every drawn LED unlit (deck only).
    virtual void _vyra_unlight_leds() = 0;
    // The game list (vyra_listbox).
    virtual GameListView* vyra_listbox() const = 0;
};

// The CONTROLLER CONFIG tab and the service launcher.
class ConfigServices {
public:
    virtual ~ConfigServices() = default;
    virtual void _save_app_settings() = 0;
    // A controller form variable set as its control sets it (the summary recomputed).
    virtual void set_controller_var(const std::string& key, const json& value) = 0;
};

class NullDeckServices : public DeckServices {
public:
    GameListView* game_listbox() override { return nullptr; }
    void create_default_profile() override {}
    void autoload_last_profile() override {}
};

class NullGameManagerServices : public GameManagerServices {
public:
    void gm_new_game() override {}
    void gm_save_changes() override {}
    bool has_game_list() const override { return false; }
    bool has_editor_fields() const override { return false; }
    bool has_gm_field(const std::string&) const override { return false; }
    void set_gm_field(const std::string&, const std::string&) override {}
    void set_override_enabled(bool) override {}
    void set_gm_selected_rom(const std::string&) override {}
    GameListView* gm_listbox() override { return nullptr; }
};

class NullFxEditorServices : public FxEditorServices {
public:
    void _fx_editor_draw_waveform() override {}
    void _ensure_banner_image() override {}
    void _stop_fx_editor_video(bool = false) override {}
    void clear_fx_video_played() override {}
    std::pair<double, double> _fx_editor_trim_bounds() const override { return {0.0, 1.0}; }
    bool has_editor_window() const override { return false; }
    void _fx_editor_set_wave_status(const std::string&) override {}
};

class NullEmulatorServices : public EmulatorServices {
public:
    void _vyra_preview_from_rom(const std::string&) override {}
    bool has_virtual_deck() const override { return false; }
    bool virtual_deck_on_screen() const override { return has_virtual_deck(); }
    void apply_snapshot(const json&) override {}
    void trigger_event(const std::string&, bool = false) override {}
    void _stop_pulse_loop() override {}
    std::vector<std::string> vyra_led_ids() const override { return {}; }
    void _vyra_unlight_leds() override {}
    GameListView* vyra_listbox() const override { return nullptr; }
};

class NullConfigServices : public ConfigServices {
public:
    void _save_app_settings() override {}
    void set_controller_var(const std::string&, const json&) override {}
};

}  // namespace vx::app
