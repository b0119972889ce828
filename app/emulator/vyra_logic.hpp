#pragma once
// The EMULATOR tab's rules without widgets: the game list's labels, finding
// a game by its search text, the picture the virtual deck pulls from the
// hardware, the still preview of a game, the game line and the listed event
// assignments. The tab shows what these give; tests drive them directly.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game_catalogue.hpp"
#include "game_list.hpp"
#include "vx/json_io.hpp"

namespace vx::app {

// Label -> ROM key, in catalogue order (a label appears once).
using LabelMap = std::vector<std::pair<std::string, std::string>>;

struct VyraGameList {
    LabelMap label_to_rom;
    std::vector<std::string> labels;  // as listed: sorted ignoring case
};

// The game list for a search text (compared in lower case, not trimmed):
// the catalogue's rows while there are any, each under its title, or
// "{title} [{rom}]" when an earlier listed row took the title for another
// game; else the database keys, each under its own name.
VyraGameList vyra_game_list(const GameList& rows, const json& game_db, const std::string& search);

// Whether a game stays listed for a search text, all three in lower case: an
// empty text lists every game.
bool vyra_listed_for(const std::string& label_lower, const std::string& rom_lower, const std::string& search_lower);

// The first game whose label or ROM key holds the search text (trimmed, lower
// case), in catalogue order; the database keys, sorted, when the label map is
// empty. Nothing for an empty text or no match.
std::optional<std::pair<std::string, std::string>> vyra_search_match(const LabelMap& label_to_rom,
                                                                     const json& game_db, const std::string& search);
std::optional<std::pair<std::string, std::string>> vyra_search_match(const LabelMap& label_to_rom,
                                                                     const GameRecords& game_db,
                                                                     const std::string& search);

// A colour the deck should not show as such: nothing, blank text, "#000000",
// "0,0,0" or three zeros.
bool _is_blank(const json& value);

// What the deck's hardware pull paints, the first source that applies.
struct HwSnapshotInputs {
    bool has_client = false;
    std::optional<json> live;  // the service's own colours
    bool static_preview_lock = false;
    bool animating = false;
    bool attract_active = false;
    bool effects_live = false;  // effects on and an engine built
    const json* led_state = nullptr;
    json pixels = json::object();  // the client's colour map, name -> "r,g,b"
};
json vyra_hw_snapshot(const HwSnapshotInputs& in);

// A game's still picture: every colour that reads, then the four admin
// buttons' defaults where the colours leave them out (name -> [r, g, b]).
json vyra_static_snapshot(const json& controls);

// "ROM: ... | Controller: ... | Policy: ... | Default FX: ... | Events: ...".
std::string vyra_game_meta_line(const json& record, const std::string& key, const std::string& rom);

struct EventAssignment {
    std::string event, animation, button_map;
    friend bool operator==(const EventAssignment&, const EventAssignment&) = default;
};
// The record's listed bindings: the known events in their order, then the
// others sorted; bindings without an animation are left out.
std::vector<EventAssignment> vyra_event_assignments(const json& record);
// "{event:<16} -> {animation} ({button_map})".
std::string vyra_event_assignment_line(const EventAssignment& a);

}  // namespace vx::app
