#pragma once
// The game database as the application's tabs use it: the look-up of a ROM
// key among the database keys (which keep the case they were written in),
// whole-file load and save, the catalogue rows built from the records and the
// external game files, and the texts a selected game shows (catalogue fields
// with the override rule, profile, event summary, status).

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "external_game_files.hpp"
#include "game_list.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

struct AppState;
class GameRecords;

// The trimmed key when the database holds it exactly; else the first key (in
// database order) equal to it after trimming and lower-casing; else "".
std::string _resolve_db_key(const GameRecords& game_db, const std::string& rom_key);

// The record (an empty object when none or not an object) and the key found.
std::pair<json, std::string> _db_entry(const GameRecords& game_db, const std::string& rom_key);

// What the game lists read of a record for every game, which the catalogue
// keeps beside each record's text (game_catalogue.hpp): of each catalogue
// column the one place its text is taken from, and for the standalone game
// manager's rows the full name, the vendor, a colour map standing in for
// the record's when that is not empty, and the profile's controller mode,
// lighting policy and default effect (as keys only). A row built from these
// parts is the row built from the whole record.
json listed_record_parts(const json& record);
// The members of a record listed_record_parts reads, for a reader that builds
// only those: listed_record_parts of them is listed_record_parts of the record.
const JsonParts& listed_record_fields();

inline std::string _row_rom_key(const CatalogRow& row) { return GameList::row_rom_key(row); }

// The catalogue: one row per lower-cased ROM key of the database (the first
// record of keys that differ only in case) and, while the external files are
// on and included in the library, of their titles and colour maps; sorted by key.
std::vector<CatalogRow> _load_game_catalog(const GameRecords& game_db, const json& external_game_files,
                                           const ExternalGameFilesCfg& cfg);
// Rebuilds the shared catalogue of every game list from the model.
void _upsert_catalog_row(AppState& state);
// After a write of the records `keys`: their rows brought up to date in
// place, as a whole rebuild would make them, and their places put in
// `updated` when given. False (and nothing changed) when the write added or
// removed a game or gave no keys, which only a whole rebuild shows.
bool _update_catalog_rows(AppState& state, const std::vector<std::string>& keys,
                          std::vector<std::size_t>* updated = nullptr);

// The non-empty titles of the rows containing `search` (trimmed, any case),
// sorted without regard to case; duplicates kept.
std::vector<std::string> filtered_titles(const GameList& rows, const std::string& search);

// A record's override flag: its `override_enabled`, on when absent.
bool record_override_enabled(const json& record);

// The seven catalogue fields a game shows: the base map's value, else the
// row's; with the override on, the override map's non-empty value wins.
struct CatalogFields {
    std::string title, developer, year, genre, platforms, rec_platform, rank;
    // Platforms and recommended platform as one text ("Arcade / MAME", or
    // the one that is set).
    std::string platform_rec() const;
};
CatalogFields catalog_fields_for(const json& record, const CatalogRow& row, bool override_on);

// The items (_format_event_summary_items) of a record's event map, with the
// profile's start, end and default animations standing in, as plain texts,
// for GAME_START, GAME_QUIT and DEFAULT where the map lacks them (an empty
// text is not set). The record is not changed.
std::vector<std::string> event_summary_items(const json& record, const std::string& fx_on_start,
                                             const std::string& fx_on_end, const std::string& default_fx);

// The details panel's texts, in display order.
inline constexpr std::array<const char*, 13> GAME_DETAIL_KEYS = {
    "catalog_title",    "catalog_developer",  "catalog_year",   "catalog_genre",   "catalog_platform",
    "catalog_rank",     "profile_rom",        "profile_controller", "profile_policy", "profile_colors",
    "profile_default_fx", "profile_events",   "profile_status"};
inline constexpr const char* EMPTY_DETAIL = "\u2014";
// Every text "—", the status "NONE".
json initial_game_detail_vars();

// What selecting a catalogue row loads and shows.
struct GameSelection {
    std::string rom;     // the row's ROM key
    std::string db_key;  // the database key found, or ""
    json record = json::object();
    json controls = json::object();  // the effective colours
    std::string colors_source;
    json modulation = json::object();
    json detail_vars;             // key -> shown text ("—" for empty)
    std::string controller_mode;  // for the player cards; "UNKNOWN" with the override off
    // The key the other lists select: the database key, else the row's.
    const std::string& selection_key() const { return db_key.empty() ? rom : db_key; }
};
GameSelection describe_game_selection(const AppState& state, const CatalogRow& row);
// The same for a game a pick announced (AppEvents::game_selected): the key,
// the record (null for a game without one) and the colours as carried; the
// row gives only the catalogue's texts.
GameSelection describe_game_selection(const AppState& state, const CatalogRow& row, const std::string& key,
                                      const json& record, const json& controls);

}  // namespace vx::app
