#pragma once
// The FX library as the FX editor sees it, without widgets:
// - the looks of flag-based records (an editor state made from the legacy
//   effect profiles), the upgrade of such records, the built-in entries the
//   window puts into the library at start-up and the kind filter;
// - the Asset Manager's entries (effects, animations, button maps), their
//   keys, row texts and the row that a refresh selects;
// - the records that SAVE TO LIB and IMPORT make, the file names of exported
//   and imported files, and the one place a record's sound is looked up.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {
class FXLibrary;
class PresetMap;
}  // namespace vx::app

namespace vx::app::fx {

// ---------------------------------------------------------------- looks

// {"rate", "intensity", "stagger", "curve", "wave_type"} of a legacy effect
// name (trimmed, lower case, blanks as underscores); the rainbow row for any
// other name. A fresh copy.
json _legacy_effect_editor_profile(const std::string& name);
// The full editor state (every field, in order) of a look row, with `rate`
// in place of the row's when given.
json editor_state_from_row(const json& row, std::optional<double> rate = std::nullopt);
// The look of an effects preset by exact id; the rainbow row for any other.
json _effects_preset_editor_state(const std::string& preset_id);
// The editor state of a flag-based record (rate = its speed limited to
// 0.1 .. 5.0); nothing for a record that is not an object.
std::optional<json> _build_editor_state_from_legacy_fx(const json& record);
// Gives a record without an editor state one under `main` and `meta`
// (`upgraded_from_legacy` true); whether it changed.
bool _upgrade_legacy_fx_to_editor_state(json& record);
// Whether the kind filter lists the record.
bool _fx_library_matches_filter(const json& record, const std::string& filter);

// The start-up entries; each write goes through the store, which keeps a
// copy of a file it could not read before replacing it. The number of
// records saved.
int _ensure_quick_fx_library_entries(FXLibrary& library);
int _ensure_effects_preset_library_entries(FXLibrary& library, const PresetMap& presets);

// The library as start-up reads it, on a thread of its own while the window
// is built: the file at `file` (the migration already run), and with
// `presets` the built-in entries added with one write. It touches nothing
// but that file and what it was given. `failure`: the library could not be
// made (no `library`), or the built-in entries could not be written (the
// library as read and with them). While another program holds the file's
// lock the entries are not waited for: they stay in memory and go into the
// file with the next write.
struct StartupLibrary {
    std::unique_ptr<FXLibrary> library;
    std::exception_ptr failure;
};
StartupLibrary read_startup_library(const std::filesystem::path& file, const PresetMap* presets);

// ---------------------------------------------------------------- asset manager

// The keys (in the library's "fx" map) of the FX records, starred first,
// each group in library order. Lists name the records by these keys: a
// library of sound-built effects is megabytes, and is held only by the store.
std::vector<std::string> fx_keys_in_list_order(const json& library_db);
// The record stored under `key`, or nullptr; good until the library changes.
const json* fx_record_at(const json* library_db, const std::string& key);
// "kind:name", both trimmed and lower case.
std::string _fx_assets_item_key(const json& entry);
// "[FX] name", "[ANM] name", "[MAP] name".
std::string asset_row_text(const json& entry);

struct AssetSources {
    const json* fx_db = nullptr;                // FXLibrary::_db
    const json* animation_library = nullptr;    // name -> record
    const json* keymap_library = nullptr;       // name -> {"path", "controls"}
    const json* workstation_library = nullptr;  // {"button_maps": {...}}
    // The window's map look-up by name.
    std::function<json(const std::string&)> map_controls;
    std::vector<std::string> map_names;         // case-insensitive order
};
// An effect entry names its record by "fx_key" (the record stays in the
// store); the other kinds carry what they show.
struct AssetEntries {
    json entries = json::array();
    std::vector<std::string> fx_in_list_order;  // the window's fx_library_cache
};
AssetEntries _fx_assets_entries(const AssetSources& sources, const std::string& filter, const std::string& search);
// The row a refresh selects: the last with the remembered key, else the
// first; none for an empty list.
std::optional<std::size_t> asset_row_to_select(const json& entries, const std::string& remembered_key);
// The FX record of a list row: the n-th record of the list order that the
// search and filter keep; nothing for other rows.
const json* _fx_library_item_from_index(const json& library_db, const std::vector<std::string>& fx_in_list_order,
                                        const std::string& filter, const std::string& search, std::size_t row);

// ---------------------------------------------------------------- records and files

struct SaveInputs {
    std::string name;
    json editor_state;
    json audio_sequence;                  // null without a built sequence
    std::string audio_source_path;        // the sound the operator picked
    std::string audio_wav_path;
    json fx_assignments = json::object();  // LED -> band, in assignment order
    json fx_flags = json::object();
    double speed = 1.0;
};
// The record SAVE TO LIB stores (no id: the store gives one).
json fx_save_record(const SaveInputs& in);
// An imported FX file as it is stored: no id, `applied_to` and `meta` added
// when missing. Nothing for a value that is not an object with a `name`.
std::optional<json> fx_import_record(const json& file);

// An animation file: the export form {name, ...}, the one-key form
// {name: record}, else an empty record; a blank name takes `fallback_name`.
// The record always has an `events` object.
std::pair<std::string, json> animation_from_file(const json& file, const std::string& fallback_name);

// Whether a file name (its part before the first dot, any case) is one of
// the names Windows keeps for devices: CON, PRN, AUX, NUL, COM1..9, LPT1..9.
bool is_reserved_device_name(const std::string& file_name);

// A record's sound: only the base name of `stored` is looked up (`lookup`
// gives the asset path of a file name), and the file is taken only when it
// exists and its canonical path lies inside the folder it was found in.
std::optional<std::filesystem::path> resolve_record_audio(
    const std::function<std::filesystem::path(const std::string&)>& lookup, const std::string& stored);

}  // namespace vx::app::fx
