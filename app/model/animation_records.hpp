#pragma once
// The operator's own animations and how players turn them into flat queues.
//
// The library (VX_AnimationLibrary.json) is one JSON object: animation name
// to record, for example
//   {"Intro": {"events": {"GAME_START": [{"anim": "RAINBOW", "duration": 1.5},
//                                        {"anim": "FX: Party Mode", "duration": 3.0}],
//                         "DEFAULT": [{"anim": "Outro", "duration": 2.0}]},
//              "meta": {"source": "audio_bake"}}}
// A step names a built-in animation (key or alias), a shared effect label
// ("FX: " and a preset name) or another animation of the library, so
// animations nest. Records are kept as read: keys this code does not know are
// carried unchanged.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::app {

// One step of an event list, and equally one entry of a flat queue.
struct AnimationStep {
    std::string anim;
    double duration = 2.0;  // seconds

    json to_json() const { return json{{"anim", anim}, {"duration", duration}}; }
    friend bool operator==(const AnimationStep&, const AnimationStep&) = default;
};

// One animation of the library.
struct AnimationRecord {
    json events = json::object();        // event name -> list of steps
    std::optional<json> audio_sequence;  // a baked light sequence
    std::optional<json> meta;            // provenance; other keys carried unchanged

    // The record of a library value; anything but an object gives an empty record.
    static AnimationRecord from_json(const json& value);
    json to_json() const;
    // The value is an object whose "audio_sequence" is present and not empty.
    static bool has_audio_sequence(const json& record);
};

// What the shared effect catalogue makes of a step name: the queue's `anim`
// (an upper-case registry key, or an effect label "FX: ..."), or nothing when
// the name is not in the catalogue.
using CatalogueLookup = std::function<std::optional<std::string>(const std::string& name)>;

// One expansion never yields more entries than this: a library whose steps
// fan out (A plays B twice, B plays C twice, ...) doubles per level.
inline constexpr std::size_t MAX_QUEUE_ENTRIES = 4096;
inline constexpr double MIN_STEP_SECONDS = 0.1;
inline constexpr double DEFAULT_STEP_SECONDS = 2.0;

// The stored step list of `name` for `event_key` with the event's fallbacks
// (GAME_START: START, DEFAULT, IDLE; GAME_QUIT: END, DEFAULT, IDLE; DEFAULT:
// IDLE; others: DEFAULT, IDLE); an empty list when there is none. The result
// refers into `library`.
const json& _animation_event_sequence(const json& library, const std::string& name, const std::string& event_key);

// The queue entries for one step. `expanding` holds the upper-case names of
// the animations being expanded above the step (empty at the top level).
std::vector<AnimationStep> _expand_animation_step_for_queue(const json& library, const CatalogueLookup& catalogue,
                                                            const std::string& name, const json& duration,
                                                            const std::string& event_key,
                                                            const std::set<std::string>& expanding = {});

// The flat queue of a step list (2.0 s for a step without a number, at least
// 0.1 s each), at most MAX_QUEUE_ENTRIES long.
std::vector<AnimationStep> build_animation_queue(const json& library, const CatalogueLookup& catalogue,
                                                 const json& steps, const std::string& event_key);

}  // namespace vx::app
