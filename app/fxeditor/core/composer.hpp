#pragma once
// The animation composer without widgets: the asset entries and the rows of
// the asset list, the rows of an event's step list, the order of the
// "Animations" list, and every edit the composer makes to the animation
// library. Each edit works on the library in memory and returns what the
// page shows: a box (title and text) for a refusal, else the status text and
// the step row to select. Writing the file is the caller's, after the edit.

#include <optional>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app::fx {

struct AssetEntry {
    std::string label;
    std::string kind;  // "animation" or "effect"
    bool operator==(const AssetEntry&) const = default;
};

// The shared effect catalogue's labels with their kinds ("FX: " labels are
// effects presets), then the library's names in case-insensitive order,
// leaving out names that equal a catalogue label ignoring case.
std::vector<AssetEntry> _fx_editor_asset_entries(const std::vector<std::string>& catalogue_labels,
                                                 const json& animation_library);

inline constexpr const char* NO_ASSETS_ROW = "No assets found for current search/filter.";

// The asset list: rows "[E] label" / "[A] label" sorted by the lower-cased
// label (ties keep their order), filtered by kind ("all", "animations",
// "effects") and by a search text ignoring case; `labels` is the row-to-label
// map (empty when the single "No assets found" row shows).
struct AssetRows {
    std::vector<std::string> rows;
    std::vector<std::string> labels;
};
AssetRows asset_rows(const std::vector<AssetEntry>& entries, const std::string& search, const std::string& filter);
// The name a row stands for: through the map, else the row text without its
// "[A] " / "[E] " tag; the "No assets found" row and no row give nothing.
std::optional<std::string> asset_name_of_row(const AssetRows& list, int row);

// The step list of `animation`'s `event` (exactly that event, no fallback):
// "01. RAINBOW (3.00s)", NONE for an empty asset, 0.00 for a duration that
// is not a number; entries that are not objects get no row, so `index_map`
// (row to position in the stored list) may skip.
struct StepRows {
    std::vector<std::string> rows;
    std::vector<std::size_t> index_map;
};
StepRows step_rows(const json& animation_library, const std::string& animation, const std::string& event);

// The library's names in code-point order (upper case before lower case).
std::vector<std::string> animation_names(const json& animation_library);

// What an edit shows.
struct ComposerOutcome {
    std::string box_title, box_text;   // a refusal or a confirmation box; empty for none
    std::string status;                // the composer status; empty: unchanged
    bool changed = false;              // the library was changed (write it)
    std::string animation;             // the animation to select afterwards
    std::optional<std::size_t> step;   // the stored step to select afterwards
};

// ADD/UPDATE: the target is the name entry's text; the asset the Asset
// field's text, else the step asset; `selected_step` replaces that step
// when it lies within the list, else the step is appended.
ComposerOutcome add_or_update_step(json& library, const std::string& name_entry, const std::string& event,
                                   const std::string& asset_field, const std::string& step_asset,
                                   const json& duration, std::optional<std::size_t> selected_step);
ComposerOutcome remove_step(json& library, const std::string& edited, const std::string& event,
                            std::optional<std::size_t> selected_step);
// direction -1 or +1; nothing (no status) when the move cannot be made.
ComposerOutcome move_step(json& library, const std::string& edited, const std::string& event,
                          std::optional<std::size_t> selected_step, int direction);
ComposerOutcome save_animation(json& library, const std::string& name_entry);
// NEW after its dialog: `answer` the name given (nothing: cancelled);
// `open_existing` the answer to "Animation Exists".
ComposerOutcome new_animation(json& library, const std::optional<std::string>& answer, bool open_existing);
// The name DELETE would remove (the edited animation, else the name entry)
// and its refusal, if any.
ComposerOutcome delete_check(const json& library, const std::string& edited, const std::string& name_entry);
ComposerOutcome delete_animation(json& library, const std::string& name);

// TRIGGER's step list: exactly the event, else one fallback (START for
// GAME_START, END for GAME_QUIT, IDLE for DEFAULT); empty when none.
json trigger_steps(const json& library, const std::string& animation, const std::string& event_key);

// A step duration from the "Dur" field: a number or a wholly numeric text,
// else 1.0; at least 0.1.
double step_duration(const json& value);

}  // namespace vx::app::fx
