#pragma once
// The shared model of the desktop application, in named parts. One AppState
// serves the main window and every window of the same process (the session
// of the process owns it), so two windows never hold two copies
// of one file. Each part is GUI-thread only unless a field says otherwise;
// state private to one tab lives in that tab.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AudioFXEngine.hpp"
#include "FXLibrary.hpp"
#include "ServiceAdapter.hpp"
#include "engine/presets.hpp"
#include "game_catalogue.hpp"
#include "save_queue.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

// Data paths, taken once at start-up.
struct AppPaths {
    std::filesystem::path settings_file;  // vx_settings.json
    std::filesystem::path config_file;    // last_profile.cfg
    std::filesystem::path controller_config_file;
    std::filesystem::path game_db_path;
    std::filesystem::path default_profile_path;
    std::filesystem::path workstation_library_file;
    std::filesystem::path workstation_buttonmap_dir;
    std::filesystem::path keymap_dir;
    std::filesystem::path animation_library_path;

    // The paths of the current application root's data folder.
    static AppPaths of_data_folder();
};

// The one settings store of the process: the in-memory copy of
// vx_settings.json that every window and tab reads, changed only through
// `save`, which merge-writes just the keys given (the file's other keys, and
// keys another view or program wrote, stay as they are) and announces them.
struct SettingsStore {
    // Who tells the operator of a write the file could not take: the store
    // (through `write_failed`), or the caller, which shows the returned
    // message in its own place.
    enum class OnFailure { tell, caller_tells };

    // What became of a save when `save` returned.
    struct Saved {
        enum class State { saved, failed, waiting } state = State::saved;
        // failed: the system's message; waiting: the file another program
        // holds the lock of.
        std::string text;
    };

    std::filesystem::path file;
    json values = json::object();
    // Where saves run when a writer lock is held (the session's); without
    // one, a save waits for the lock itself.
    SaveQueue* saves = nullptr;
    // Sets `data` in `values` and announces its keys at once, and merge-writes
    // it into the file, with the keys an earlier save could not write. The
    // session runs on the new values even when the file cannot take them;
    // keys not written are kept for the next save. A save that must wait for
    // another program's lock ends on its own: `then` (when given) hears how,
    // and a failure is told as `on_failure` says.
    Saved save(const json& data, OnFailure on_failure = OnFailure::tell,
               std::function<void(const SaveOutcome&)> then = {});
    // Hears of every save with the keys it set. The owner of the events sets
    // it once.
    std::function<void(const std::vector<std::string>& keys)> changed;
    // Hears of a write that failed, with the operator's text naming the file
    // and the reason: once for a run of failed writes, again only after one
    // succeeded, so a control that saves as it moves raises one box.
    std::function<void(const std::string& notice)> write_failed;

private:
    void wrote(const json& written, const SaveOutcome& outcome, OnFailure on_failure);

    bool failing_ = false;
    json unsaved_ = json::object();  // keys a failed save could not write
};

// The link to the service.
struct ServiceLink {
    std::optional<std::string> driver_port;
    std::optional<std::string> port;
    json lumora_port;  // the setting as found (any value), null when absent
    // The client. Its colour map is guarded by its own mutex, so the hardware
    // sender's thread and the LED tests may call it; the pointer itself is set
    // at start-up on the GUI thread before any such thread starts, and only
    // replaced while none runs.
    std::unique_ptr<adapter::Arcade> cab;
    bool _lumora_checked_on_startup = false;
    std::string _lumora_launch_last_error;
    std::string _lumora_launch_last_target;
    std::string status_text = "Initializing...";
    // COLORS keys of the status strip's text and of the PORT button.
    std::string status_colour = "TEXT_DIM";
    std::string port_button_colour = "DANGER";
    // The last status reply and when it was asked for (wall clock, failures
    // too); shared by every caller so together they stay rate-limited.
    double _lmr_status_ts = 0.0;
    std::optional<json> _lmr_status_cache;
};

// What the deck shows and edits.
struct DeckModel {
    json led_state = json::object();
    json controller_config = json::object();
    // The CONTROLLER CONFIG form's values while a form shows them, unsaved
    // edits included (the button counts follow them at once); null without one.
    json controller_form = nullptr;
    // External game files (Colors.ini, controls.xml): their parsed maps and state.
    json external_game_files = json::object();
};

// The effects engine's settings, the sound engine and the FX library, and the
// per-game effect fields that a game's profile apply reads.
struct EffectsRuntime {
    PresetMap preset_map{{}};
    bool enabled = true;
    std::string preset_id = "showroom_default";
    std::set<std::string> pending_presses;
    bool in_game = false;
    bool has_credits = false;
    // Built once at start-up by the effects bridge; none without deck buttons
    // or after a failed set-up. The context is the engine's own.
    std::unique_ptr<EffectEngine> effects_engine;
    EffectContext* effects_context = nullptr;

    std::unique_ptr<AudioFXEngine> audio_engine;
    // Null while start-up still reads it on its own thread (a library of
    // sound-built effects is megabytes; the window does not wait for it).
    // Views show what is there and fill in when it comes (the session
    // announces fx_data_views_changed); what acts on the records (a save, an
    // import, a game's effect looked up) takes fx_library_now().
    std::unique_ptr<FXLibrary> fx_library;
    // Set while that read runs: waits for it and puts the library in place.
    std::function<void()> finish_fx_library_read;
    bool fx_library_loading() const { return static_cast<bool>(finish_fx_library_read); }
    // The library, once start-up's read of it ended (waiting for it when it
    // still runs); null when there is none.
    FXLibrary* fx_library_now() {
        if (auto finish = std::exchange(finish_fx_library_read, nullptr)) finish();
        return fx_library.get();
    }
    json fx_presets = json::array();

    // The running animation preview (its name, or null).
    json fx_active = json::object();

    // The sound being worked on (its paths, analysis and sequence) belongs to
    // the window's sound import (TabHost::sound_import()).
    // The waveform must be redrawn (a new analysis came); the FX editor's
    // waveform drawing clears it.
    bool _audio_waveform_dirty = false;
    // LED name -> audio band ("Bass", "Mid", "Treble", "Sine", "Full Range").
    json fx_assignments = json::object();
    // The FX library record in focus for the game last applied (its id).
    std::string fx_lib_selected_id;
};

// Who drives the LEDs, and the operator's activity.
struct Modes {
    bool animating = false;
    bool diag_mode = false;
    bool attract_active = false;
    double last_activity_ts = 0.0;
    bool vyra_static_preview_lock = false;
    // The game-input library started (joysticks are opened by the input poll).
    bool sdl_on = false;
    // The input test window is open (the LED loop and the watchdog pause).
    bool test_window_open = false;
    // The application is quitting; read by the hardware sender's thread.
    std::atomic<bool> force_exit{false};
};

struct AppState {
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    AppPaths paths;
    SettingsStore settings;
    ServiceLink service;
    DeckModel deck;
    GameCatalogue games;
    EffectsRuntime effects;
    Modes modes;
    // The session's saves that wait for another program's lock; goes first,
    // making what still waits.
    std::unique_ptr<SaveQueue> saves;
};

}  // namespace vx::app
