#pragma once
// The BUTTON MAP ASSIGNMENTS grid's rules: its captions, the target buttons
// of a group, and the deck's colours of the targets merged into a game's
// stored colours (PREVIEW shows the merge, ASSIGN stores it with the band).
// Widget-free.

#include <array>
#include <set>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

inline constexpr std::array<const char*, 5> BAND_CHOICES = {"Bass", "Mid", "Treble", "Sine", "Full Range"};
inline constexpr std::array<const char*, 5> GROUP_CHOICES = {"Selected", "Player 1", "Player 2", "Admin", "All"};
inline constexpr int GRID_COLUMNS = 7;

// The LED name without "P1_" and "P2_" (both start buttons read START).
std::string grid_caption(const std::string& led);

// The grid's names in grid order filtered by the group: "Player 1" the names
// beginning with "P1_", "Player 2" with "P2_", "Admin" with neither, "All"
// every name; "Selected" (or any other value) the selected names.
std::vector<std::string> _gm_resolved_button_assignment_keys(const std::vector<std::string>& grid_keys,
                                                             const std::string& group,
                                                             const std::set<std::string>& selected);

// The band choice trimmed, "Full Range" when empty.
std::string band_or_default(const std::string& band);

// A copy of the record's `controls` with every target the LED state holds
// set to the LED's four-slot text; targets it lacks are skipped.
json merged_button_map(const json& record, const std::vector<std::string>& targets, const json& led_state);

// ASSIGN into the record (made an object as needed): `controls` the merge,
// the profile's `button_assignments` the band under each LED written.
// Returns the merged map.
json assign_buttons(json& record, const std::vector<std::string>& targets, const json& led_state,
                    const std::string& band);

std::string button_preview_status(size_t targets, const std::string& band);
std::string button_assign_status(size_t targets, const std::string& key, const std::string& band);
inline constexpr const char* NO_TARGETS_TEXT = "Select buttons (or set Group to All/Player/Admin).";

}  // namespace vx::app
