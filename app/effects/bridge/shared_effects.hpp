#pragma once
// The shared effect list every tab offers (the LOAD EFFECT row, the EMULATOR
// tab, the game manager, the FX editor): the built-in animations of the
// registry, then the effect presets as "FX: <name>". Rebuilt on every call.

#include <optional>
#include <string>
#include <vector>

#include "engine/presets.hpp"

namespace vx::app {

struct SharedEffectEntry {
    std::string type;       // "animation" or "effect"
    std::string label;      // "RAINBOW", "FX: Party Mode"
    std::string animation;  // animation entries: the registry key
    std::string preset_id;  // effect entries
    bool is_effect() const { return type == "effect"; }
    friend bool operator==(const SharedEffectEntry&, const SharedEffectEntry&) = default;
};

// The animations the deck tab can preview: the registry's "vexilon_preview"
// scope, or the fixed seven without the registry.
std::vector<std::string> SUPPORTED_ANIMATIONS(bool with_registry = true);

// `presets`: nothing without the effects package.
std::vector<SharedEffectEntry> _get_shared_effect_catalog(const PresetMap* presets, bool with_registry = true);
std::vector<std::string> _get_shared_effect_options(const PresetMap* presets, bool with_registry = true);
// By label ignoring case, else through the registry's keys and aliases (the
// upper-cased name without the registry).
std::optional<SharedEffectEntry> _resolve_shared_effect_entry(const PresetMap* presets, const std::string& name,
                                                              bool with_registry = true);
// What a queue plays for a catalogue name: the label of an effect entry, the
// key of an animation entry; nothing for a name outside the catalogue.
std::optional<std::string> shared_effect_queue_name(const PresetMap* presets, const std::string& name,
                                                    bool with_registry = true);

}  // namespace vx::app
