#pragma once
// Per-game colours and titles kept by other front-end tools: a Colors.ini
// file (ROM -> control -> colour) and a controls.xml file (ROM -> title).
// Both are optional and only read. Their data lives in
// DeckModel::external_game_files as
//   {"colors": {"sf2": {"P1_BUTTON3": "Red", ...}, ...},
//    "titles": {"sf2": "Street Fighter II", ...},
//    "status": "Colors.ini: 1 games | controls.xml: 3 games"}
// with ROM keys lower case and control names upper case, the colour texts as
// the file wrote them.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

struct AppState;

// The five settings of the external files.
struct ExternalGameFilesCfg {
    bool enabled = false;
    bool include_in_library = false;
    bool prefer_external = false;
    std::string colors_ini_path;
    std::string controls_xml_path;
};
ExternalGameFilesCfg _external_game_files_cfg(const json& settings);

// One file's reading: `data` is what was read (for controls.xml also what was
// read before a parse error); `error` is empty when the file read whole.
struct ExternalRead {
    json data = json::object();
    std::string error;
};

// Colors.ini as INI text: "[name]" headers; entries split at the first "=" or
// ":"; full-line "#" / ";" comments; indented lines continue the previous
// value; a repeated section adds to the earlier one, a repeated entry
// replaces; the entries of a section named DEFAULT belong to every section.
// Text before the first header, or a line of no known kind, fails the whole
// file (no colours). A leading byte-order mark is skipped and bytes that are
// not UTF-8 are dropped. `data`: lower-cased ROM -> {UPPER NAME: value}.
ExternalRead parse_colors_ini(std::string_view bytes);
ExternalRead read_colors_ini(const std::filesystem::path& path);

// controls.xml: every `game` element with a non-empty trimmed `romname`
// (lower-cased) and `gamename` (trimmed). No DTD is processed and no entity
// beyond the XML built-ins is expanded, so nothing outside the file is read.
// After a parse error the games closed before the error stay. `data`: ROM ->
// title.
ExternalRead parse_controls_xml(std::string_view bytes);
ExternalRead read_controls_xml(const std::filesystem::path& path);

// Re-reads both files into `state.deck.external_game_files` by the settings;
// always both, whatever changed.
void _reload_external_game_files(AppState& state);

// The deck's LED for a control name of the external file, or nothing.
std::optional<std::string> _map_external_control_to_internal_led(const std::string& control);

// LED name -> colour text of a ROM's external colours, in the file's order,
// a later control of the same LED winning; nothing when disabled, unknown or
// when no control maps.
std::optional<json> _external_controls_for_rom(const AppState& state, const std::string& rom_key);

inline constexpr const char* SOURCE_EXTERNAL = "External (Colors.ini)";
inline constexpr const char* SOURCE_DATABASE = "Database";
inline constexpr const char* SOURCE_DEFAULTS = "Defaults";

// The colours that apply to a ROM and where they come from.
std::pair<json, std::string> _effective_controls_for_rom(const AppState& state, const std::string& rom_key);

}  // namespace vx::app
