#pragma once
// One game in and out of the database, and a stored game onto the deck:
// EXPORT and IMPORT of the VEXILON tab's game library panel (a GameExport
// file), and the profile apply the EMULATOR tab's APPLY also uses. No
// widgets: they work on the host's model, dialogs and services.
//
// GameExport file (indent 2, keys in this order):
//   {"rom_key": "sf2", "catalog": {"ROM Key": "sf2", "Game Name": "Street Fighter II", ...},
//    "profile": {...}, "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0"}, "modulation": {}, "fx": {},
//    "speed": 1.0, "fx_id": "", "fx_name": "", "fx_effect": {}, "override_enabled": true,
//    "catalog_override": {}}
//
// Import refuses a file whose profile events name a button map that is not
// one plain name, since the dispatcher later opens that name as a file.

#include <memory>
#include <optional>
#include <string>

#include "FXLibrary.hpp"
#include "game_list.hpp"
#include "record_change.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

class TabHost;

// The export object of a catalogue row and its record (an empty record when
// the game has none); the effect comes from `library` when it holds the
// record's fx_id.
json build_game_export(const CatalogRow& row, const json& record, FXLibrary* library);

// A binding's button map as import accepts it: one plain name (an empty
// text and "Current Deck" included), never a path.
bool is_plain_button_map_name(const std::string& name);

// What import takes from a parsed file: the database key, or the box text
// that refuses the file ("Invalid game file format.", "Missing rom_key/title
// in game file.").
struct GameImportCheck {
    std::string key;
    std::string error;  // empty when the file may be imported
};
GameImportCheck check_game_import(const json& file);

// The record after import (copied from `record`): controls, modulation,
// profile, fx, speed and override flag from the file (else the record's own,
// else the defaults), the catalogue override when the file's is not empty,
// and `fx_id` when given. The FX library is not touched here.
json merge_game_import(const json& record, const json& file, const std::optional<std::string>& fx_id);
// The same as the catalogue's operation on the game `key`, with the file's
// catalogue texts as the record's base where it has none.
RecordChange game_import_change(const std::string& key, const json& file, const std::optional<std::string>& fx_id);

// The record's fx_id after import: the id of the library effect of the
// file's FX name (found ignoring case, else a new effect, whose write of the
// library file comes with it and must go before the record's; making it
// throws as save_fx does); without a name or a library the file's fx_id when
// not empty; else nothing (the record keeps its own).
struct ImportFxLink {
    std::optional<std::string> fx_id;
    std::shared_ptr<const FXLibrary::RecordWrite> write;  // the new effect, or none
};
ImportFxLink import_fx_link(const json& file, const FXLibrary* library);

// EXPORT: `list_exists` and `selected_rom` (the highlighted row's key) describe the VEXILON tab's game list.
void game_export(TabHost& host, bool list_exists, const std::optional<std::string>& selected_rom);
// IMPORT, told of while the view `life` is there.
void game_import(TabHost& host, std::weak_ptr<const int> life);
// A stored game onto the deck and the hardware; `event` "", "start" or "end".
// The FX library record the game names, when the library holds it.
std::optional<std::string> apply_game_profile(TabHost& host, const std::string& rom_key, const std::string& event);

}  // namespace vx::app
