#pragma once
// The named effect presets the operator chooses from. Each preset builds a
// fresh list of configured effects every time, so no state carries over.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/effects_engine.hpp"

namespace vx::app {

using EffectList = std::vector<std::unique_ptr<Effect>>;

struct EffectPreset {
    std::string preset_id;
    std::string name;
    std::string description;
    std::function<EffectList()> build_effects;
};

// The presets in the order they are offered.
extern const std::vector<EffectPreset> PRESETS;

inline constexpr std::string_view DEFAULT_PRESET_ID = "showroom_default";

// Id to preset, iterated in the order of PRESETS.
class PresetMap {
public:
    explicit PresetMap(std::vector<EffectPreset> presets) : _presets(std::move(presets)) {}
    const EffectPreset* find(std::string_view preset_id) const;
    bool contains(std::string_view preset_id) const { return find(preset_id) != nullptr; }
    std::size_t size() const { return _presets.size(); }
    bool empty() const { return _presets.empty(); }
    auto begin() const { return _presets.begin(); }
    auto end() const { return _presets.end(); }

private:
    std::vector<EffectPreset> _presets;
};

PresetMap get_preset_map();

}  // namespace vx::app
