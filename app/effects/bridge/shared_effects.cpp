/*
 * Merges the registry's animations and the caller's presets into one list of selectable effects
 * and looks typed names up in it. The other functions all go through the catalogue: one reduces it
 * to labels, the resolver searches it, and the queue-name function turns the resolver's find into
 * the name to play.
 */
#include "shared_effects.hpp"

#include <algorithm>
#include <set>

#include "vx/animation_registry.hpp"
#include "vx/text.hpp"

namespace vx::app {

std::vector<std::string> SUPPORTED_ANIMATIONS(bool with_registry) {
    if (with_registry) return list_supported("vexilon_preview");
    return {"RAINBOW", "PULSE_RED", "PULSE_GREEN", "PULSE_BLUE", "HYPER_STROBE", "TEASE", "TEASE_INDEPENDENT"};
}

std::vector<SharedEffectEntry> _get_shared_effect_catalog(const PresetMap* presets, bool with_registry) {
    std::vector<SharedEffectEntry> out;
    std::set<std::string> taken;  // upper-case labels
    const std::vector<std::string> names = with_registry ? list_supported() : SUPPORTED_ANIMATIONS(false);
    for (const std::string& raw : names) {
        // Names are compared trimmed and upper-cased, so "Tease" and " TEASE " make one entry, at
        // the place of the first.
        const std::string key = to_upper(trim(raw));
        if (key.empty() || !taken.insert(key).second) continue;
        out.push_back({"animation", key, key, {}});
    }
    if (presets)
        for (const EffectPreset& p : *presets) {
            std::string name = trim(p.name);
            if (name.empty()) name = trim(p.preset_id);
            const std::string label = "FX: " + name;
            // A preset whose label differs from an earlier one just in case is dropped, which
            // keeps the label lookup unambiguous.
            if (!taken.insert(to_upper(label)).second) continue;
            out.push_back({"effect", label, {}, p.preset_id});
        }
    return out;
}

std::vector<std::string> _get_shared_effect_options(const PresetMap* presets, bool with_registry) {
    std::vector<std::string> labels;
    for (const auto& e : _get_shared_effect_catalog(presets, with_registry)) labels.push_back(e.label);
    return labels;
}

std::optional<SharedEffectEntry> _resolve_shared_effect_entry(const PresetMap* presets, const std::string& raw,
                                                              bool with_registry) {
    const std::string name = trim(raw);
    if (name.empty()) return std::nullopt;
    const auto catalog = _get_shared_effect_catalog(presets, with_registry);
    // Labels are tried over the whole catalogue before aliases, so an alias can never hide an
    // entry with that label.
    for (const auto& e : catalog)
        if (equals_ci(trim(e.label), name)) return e;
    // With the registry "breath" leads to PULSE_RED; without it the name becomes BREATH, which
    // matches no entry.
    const std::optional<std::string> key = with_registry ? resolve_animation(name) : std::optional(to_upper(name));
    if (key && !key->empty())
        for (const auto& e : catalog)
            if (e.type == "animation" && equals_ci(e.animation, *key)) return e;
    return std::nullopt;
}

std::optional<std::string> shared_effect_queue_name(const PresetMap* presets, const std::string& name,
                                                    bool with_registry) {
    const auto entry = _resolve_shared_effect_entry(presets, name, with_registry);
    if (!entry) return std::nullopt;
    if (entry->is_effect()) return entry->label.empty() ? trim(name) : entry->label;
    return to_upper(entry->animation);
}

}  // namespace vx::app
