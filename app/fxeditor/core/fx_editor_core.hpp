#pragma once
// The FX editor's state and operations that need no widget: the values by
// state key, the button selection of the grid, the wave defaults of both
// parameter sides, the band assignment, colour presets and the editor's
// settings record (`editor_state`) that FX records carry.
//
// The tab shows the model and forwards the operator's edits here; tests
// drive it without a window.

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fx_editor_model.hpp"
#include "modulation.hpp"
#include "vx/json_io.hpp"
#include "vx/rgb.hpp"

namespace vx::app::fx {

// The keys of one parameter side: "fx" (EFFECTS) or "anim" (ANIMATION).
struct SideKeys {
    std::string wave, rate, intensity, stagger, width, bias, lock, curve;
};
const SideKeys& side_keys(const std::string& side);

// Writes one colour slot (0..3) of an LED; may throw, which skips that slot.
using SlotSetter = std::function<void(const std::string& key, int slot, const Rgb& rgb)>;

class FxEditorCore {
public:
    FxEditorModel model;
    // The grid's LED keys in grid order, and the selected ones.
    std::vector<std::string> grid_keys;
    std::set<std::string> selection;

    // Redraw requests the tab answers; unset ones do nothing.
    std::function<void()> draw_wave_type;
    std::function<void(const std::string& key, bool selected)> show_selected;

    // Writes a wave box and applies that side's wave defaults (unless locked).
    void set_wave_type(const std::string& side, const std::string& name);
    void _fx_editor_apply_wave_defaults(const std::string& side = "fx", bool force = false);

    ModulationSet _fx_editor_get_fx_modulation() const;
    ModulationSet _fx_editor_get_anim_modulation() const;

    void _fx_editor_toggle_button(const std::string& key);

    // The grid keys a group names: "Player 1", "Player 2", "Admin", "All";
    // any other text the selection.
    std::vector<std::string> assign_targets(const std::string& group) const;

    struct AssignOutcome {
        std::size_t count = 0;
        std::string band;
    };
    // Writes the band of the Assign To box for the group's targets.
    AssignOutcome _fx_editor_assign(json& fx_assignments) const;

    enum class PresetOutcome { applied, no_preset, no_selection };
    // The preset named by the Preset box: its four colours to every selected
    // LED through `set_slot`, then rate, intensity, stagger, curve (and width
    // and bias, when it has them) to the EFFECTS side.
    PresetOutcome _fx_editor_apply_preset(const json& fx_presets, const SlotSetter& set_slot);

    json _fx_editor_collect_state(const json& fx_assignments) const;
    // Fields that do not convert are skipped; the rest is applied. Anything
    // that is not an object is ignored.
    void _fx_editor_apply_state(const json& record, json& fx_assignments);

private:
    void redraw_thumbnails() const {
        if (draw_wave_type) draw_wave_type();
    }
    void apply_number(const json& record, const char* field, const std::string& key);
    void apply_flag(const json& record, const char* field, const std::string& key);
};

// "#RRGGBB" as a triple; nothing for any other text.
std::optional<Rgb> parse_hex_colour(const json& text);

// A grid caption: the key without "P1_" and "P2_".
std::string grid_caption(const std::string& key);

}  // namespace vx::app::fx
