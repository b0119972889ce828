#pragma once
// The GAME MANAGER editor without widgets: the field values a record loads
// into (catalogue fields with the override rule, metadata, profile), the
// texts of the EVENTS card, the summary and the details, the checks of SAVE
// CHANGES and what it writes into a record. The tab's widgets only show
// these values and hand edits back.
//
//   fields {"title": "Street Fighter II", "rom_key": "sf2", "controller_mode": "ARCADE_PANEL",
//           "fx_on_start": "RAINBOW", "gm_event_GAME_START": "RAINBOW (Current Deck)", ...}

#include <array>
#include <string>
#include <vector>

#include "game_list.hpp"
#include "record_change.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

// Editor entries: field key, its label text and the record's catalogue key.
struct GmCatalogField {
    const char* key;      // gm_fields key
    const char* label;    // "Title", ...
    const char* record;   // catalog_override / catalog_base key
    const char* column;   // catalogue column header
};
inline constexpr std::array<GmCatalogField, 7> GM_CATALOG_FIELDS = {{
    {"title", "Title", "title", "Game Name"},
    {"developer", "Vendor/Dev", "developer", "Developer"},
    {"year", "Year", "year", "Year"},
    {"genre", "Genre", "genre", "Genres"},
    {"platform", "Platform", "platforms", "Platforms"},
    {"rec_platform", "Recommended", "rec_platform", "Recommended Platform"},
    {"rank", "Rank", "rank", "Rank"},
}};
// Read-only values: field key (also the metadata key) and label. ROM Key
// comes first and is not a metadata key.
struct GmReadOnlyField {
    const char* key;
    const char* label;
};
inline constexpr std::array<GmReadOnlyField, 5> GM_METADATA_FIELDS = {{
    {"players", "Players"},
    {"input_buttons", "Input Btns"},
    {"input_control", "Input Type"},
    {"source", "Source"},
    {"description", "Description"},
}};
inline constexpr std::array<const char*, 3> GM_HIDDEN_FX_FIELDS = {"default_fx", "fx_on_start", "fx_on_end"};

const std::vector<std::string>& gm_controller_modes();
const std::vector<std::string>& gm_lighting_policies();

// "gm_event_GAME_START".
std::string gm_event_field(const std::string& event);

// Every text field of the editor with its initial value (also what NEW GAME
// leaves): empty texts, "NONE" events and effects, ARCADE_PANEL, AUTO,
// "Configured: NONE", "Preview: NONE".
json gm_field_defaults();

// What loading a record shows.
struct GmLoadedRecord {
    json fields;             // every key of gm_field_defaults()
    std::string details;     // the Details view
    bool override_enabled = true;
    json events;             // the effective event map (a copy)
};
// `key`: the database key found, else the row's ROM key.
GmLoadedRecord gm_load_record(const json& record, const CatalogRow& row, const std::string& key);

// The effective event map: the record's map (profile events, else top-level
// events) with the hidden effects that are not "NONE" standing in for
// GAME_START, GAME_QUIT and DEFAULT where the map lacks them. A copy.
json gm_effective_event_map(const json& record, const std::string& fx_on_start, const std::string& fx_on_end,
                            const std::string& default_fx);
// One EVENTS card value: "RAINBOW (Current Deck)", "RAINBOW", "NONE".
std::string gm_event_value_text(const json& events, const std::string& event);
// "Configured: GAME_START:RAINBOW (Current Deck), ..." or "Configured: NONE".
std::string gm_event_summary_text(const json& events);
// One line per event in event order: "GAME_START: RAINBOW (Current Deck)".
std::string gm_event_details_text(const json& events);

// SAVE CHANGES' title and key, or the box that refuses them.
struct GmSaveKey {
    std::string title, key;
    std::string error_title, error_text;  // empty when the save may go on
    bool ok() const { return error_title.empty(); }
};
GmSaveKey gm_save_key(const json& fields);

// What the editor loaded: the record, the editor's fields then and the
// override flag then.
struct GmLoadedState {
    json record = json::object();
    json shown = json::object();
    bool override_enabled = true;
};

// A record's `catalog_base` from a catalogue row (empty texts without one).
json gm_catalog_base(const CatalogRow* row);

// SAVE CHANGES as a change of the record `key`: the vendor, the profile's
// mode, policy and effects ("NONE" as the empty text), the metadata texts,
// the override flag and the catalogue override texts, each only when the
// operator changed it since `loaded` (every one for a game without it), and
// the catalogue base (from `base_row`, empty texts without one) where the
// record has none yet. Other keys stay.
RecordChange gm_record_change(const std::string& key, const json& fields, bool override_enabled,
                              const CatalogRow* base_row, const GmLoadedState* loaded);

// Every field of the editor written into `record` (made an object when it is
// not one), as a game the editor did not load gets them.
void gm_write_fields_into_record(json& record, const json& fields, bool override_enabled, const CatalogRow* base_row);

// The count line: "DB: 3 (VX_GameData_V3.json)  |  Library: 3  |  Showing: 1 (filtered)".
std::string gm_count_line(std::size_t db_records, const std::string& db_file_name, std::size_t library_rows,
                          std::size_t shown, bool filtered);

}  // namespace vx::app
