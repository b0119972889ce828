/*
 * Listens on the host's events for step lists, turns each into a flat queue and lets the runner
 * play it through the host's preview_animation. The queue is built in full before the runner
 * starts, from the animation library and the effect presets as they stand at that moment.
 */
#include "animation_sequences.hpp"

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "TabHost.hpp"
#include "animation_records.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "shared_effects.hpp"

namespace vx::app {

// The preview callback keeps a reference to the host, so the host must outlive this object.
AnimationSequences::AnimationSequences(TabHost& host, std::unique_ptr<Ticker> timer)
    : host_(host), runner_(std::move(timer), [&host](const std::string& anim) { host.effects().preview_animation(anim); }) {
    connect(&host.events(), &AppEvents::animation_sequence_requested, this,
            [this](const json& steps, const std::string& event) {
                guarded("animation sequence", [&] { start(steps, event); });
            });
    connect(&host.events(), &AppEvents::animation_sequence_cancelled, this, [this] { cancel(); });
}

AnimationSequences::~AnimationSequences() { runner_.cancel(); }

void AnimationSequences::start(const json& steps, const std::string& event) {
    AppState& state = host_.model();
    state.modes.vyra_static_preview_lock = false;
    // Such a list returns before the runner is touched, so a sequence already playing goes on.
    if (!steps.is_array() || steps.empty()) return;
    // A static object lets the reference below bind to either side without copying the library.
    static const json no_library = json::object();
    const ReferenceLibraries* libs = host_.libraries();
    const json& library = libs && libs->animation_library.is_object() ? libs->animation_library : no_library;
    const PresetMap* presets = &state.effects.preset_map;
    const CatalogueLookup lookup = [presets](const std::string& name) { return shared_effect_queue_name(presets, name); };
    runner_.start(build_animation_queue(library, lookup, steps, event));
}

}  // namespace vx::app
