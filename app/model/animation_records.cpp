/*
 * Flattens the operator's nested step lists into queues of names with durations.
 * build_animation_queue walks the top-level steps and expands each one through
 * _expand_animation_step_for_queue, which asks the catalogue first and the library second, and
 * follows nested animations depth first. Step lists are used in place by pointer and reference, so
 * the library must outlive an expansion and stay unchanged during it. Malformed steps are skipped
 * and unusable durations replaced, so bad library content does not stop the rest of a queue.
 */
#include "animation_records.hpp"

#include <algorithm>
#include <cmath>

#include "vx/text.hpp"

namespace vx::app {

namespace {

std::optional<double> number_of(const json& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // std::max would pass a NaN straight through raised(), so values that are not finite count as
    // no number.
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

double raised(double seconds) { return std::max(seconds, MIN_STEP_SECONDS); }

// The order is the priority: the caller stops at the first name that has a usable list. "IDLE"
// itself gives IDLE, DEFAULT, IDLE, where the repeat changes nothing.
std::vector<std::string> fallback_chain(const std::string& key) {
    if (key == "GAME_START") return {"GAME_START", "START", "DEFAULT", "IDLE"};
    if (key == "GAME_QUIT") return {"GAME_QUIT", "END", "DEFAULT", "IDLE"};
    if (key == "DEFAULT") return {"DEFAULT", "IDLE"};
    return {key, "DEFAULT", "IDLE"};
}

// A step's `anim` text, trimmed; empty for a step that is not an object or
// names nothing.
std::string step_anim(const json& step) {
    if (!step.is_object()) return {};
    const auto it = step.find("anim");
    if (it == step.end() || !it->is_string()) return {};
    return trim(it->get_ref<const std::string&>());
}

// The library key of `name`: the exact key, else the first whose trimmed,
// upper-cased form equals the upper-cased name.
const std::string* find_animation_key(const json& library, const std::string& name) {
    if (!library.is_object()) return nullptr;
    // The exact pass runs to its end first, so "Intro" is found even if " INTRO" stands before it.
    // The returned pointer refers to the key inside `library`.
    for (auto it = library.begin(); it != library.end(); ++it)
        if (it.key() == name) return &it.key();
    const std::string wanted = to_upper(name);
    for (auto it = library.begin(); it != library.end(); ++it)
        if (to_upper(trim(it.key())) == wanted) return &it.key();
    return nullptr;
}

// Besides null and empty containers or texts, false and zero count as empty, so a record with
// "audio_sequence": [] or 0 has no sequence.
bool is_empty_value(const json& v) {
    if (v.is_null()) return true;
    if (v.is_object() || v.is_array() || v.is_string()) return v.empty();
    if (v.is_boolean()) return !v.get<bool>();
    if (v.is_number()) return v.get<double>() == 0.0;
    return false;
}

}  // namespace

// An `events` value of the wrong type leaves the default empty object. The other two are taken
// whatever their type, so a stored null is kept and written back as null, distinct from a missing
// key.
AnimationRecord AnimationRecord::from_json(const json& value) {
    AnimationRecord r;
    if (!value.is_object()) return r;
    if (const auto it = value.find("events"); it != value.end() && it->is_object()) r.events = *it;
    if (const auto it = value.find("audio_sequence"); it != value.end()) r.audio_sequence = *it;
    if (const auto it = value.find("meta"); it != value.end()) r.meta = *it;
    return r;
}

json AnimationRecord::to_json() const {
    json out = json::object();
    out["events"] = events.is_object() ? events : json::object();
    if (audio_sequence) out["audio_sequence"] = *audio_sequence;
    if (meta) out["meta"] = *meta;
    return out;
}

bool AnimationRecord::has_audio_sequence(const json& record) {
    if (!record.is_object()) return false;
    const auto it = record.find("audio_sequence");
    return it != record.end() && !is_empty_value(*it);
}

// `name` must be the exact library key; the queue expansion resolves it with find_animation_key
// beforehand. The result refers into `library` or to a shared empty list, so do not pass a
// temporary library and keep the reference.
const json& _animation_event_sequence(const json& library, const std::string& name, const std::string& event_key) {
    static const json empty = json::array();
    std::string key = to_upper(trim(event_key));
    if (key.empty()) key = "GAME_START";
    if (!library.is_object()) return empty;
    const auto rec = library.find(name);
    if (rec == library.end() || !rec->is_object()) return empty;
    const auto events = rec->find("events");
    if (events == rec->end() || !events->is_object()) return empty;
    // The chain is the outer loop, so its order beats the order in the file. Empty lists are
    // passed over: with "GAME_START": [] and a filled "DEFAULT", the latter is returned.
    for (const std::string& wanted : fallback_chain(key))
        for (auto it = events->begin(); it != events->end(); ++it)
            if (to_upper(trim(it.key())) == wanted && it.value().is_array() && !it.value().empty()) return it.value();
    return empty;
}

std::vector<AnimationStep> _expand_animation_step_for_queue(const json& library, const CatalogueLookup& catalogue,
                                                            const std::string& name, const json& duration,
                                                            const std::string& event_key,
                                                            const std::set<std::string>& expanding) {
    std::vector<AnimationStep> out;
    // The nested animations on the path from the top step down, walked with an
    // explicit stack so that deep nesting cannot exhaust the call stack.
    struct Level {
        // Points into the library, not at a copy.
        const json* steps;
        std::size_t next;
        double seconds;  // the step's duration that named this animation
        std::string guard;
    };
    std::vector<Level> path;
    // Only the animations now open, plus the caller's `expanding`, count as a cycle. One that has
    // finished may be entered again, so a list can play the same animation twice.
    const auto on_path = [&](const std::string& guard) {
        if (expanding.count(guard)) return true;
        return std::any_of(path.begin(), path.end(), [&](const Level& l) { return l.guard == guard; });
    };
    // Handles one name: it either adds a single entry, opens a nested level for the main loop to
    // walk, or does nothing.
    const auto visit = [&](const std::string& step_name, double seconds) {
        if (step_name.empty()) return;
        // The catalogue is asked first, so a built-in name hides a library animation of the same
        // name.
        if (catalogue)
            if (auto anim = catalogue(step_name)) {
                out.push_back({*anim, seconds});
                return;
            }
        const std::string* key = find_animation_key(library, step_name);
        // A name known to neither source is kept as an entry under its own text, not dropped.
        if (!key) {
            out.push_back({step_name, seconds});
            return;
        }
        std::string guard = to_upper(trim(*key));
        if (on_path(guard)) return;  // re-entering an animation of this path: the cycle is cut here
        const json& steps = _animation_event_sequence(library, *key, event_key);
        // An animation without steps for this event or its fallbacks stands in the queue as
        // itself.
        if (steps.empty()) {
            out.push_back({step_name, seconds});
            return;
        }
        path.push_back({&steps, 0, seconds, std::move(guard)});
    };

    // The starting duration becomes the default for steps below that have none. With 4 s at the
    // top, a nested step without a number gets 4 s, and one with 0.05 gets 0.1 s.
    visit(trim(name), raised(number_of(duration).value_or(MIN_STEP_SECONDS)));
    while (!path.empty() && out.size() < MAX_QUEUE_ENTRIES) {
        Level& level = path.back();
        // Popping a finished level also takes its guard off the path and resumes the parent at its
        // next step.
        if (level.next >= level.steps->size()) {
            path.pop_back();
            continue;
        }
        // The index advances before the visit, so the parent does not repeat this step when the
        // nested level ends.
        const json& step = (*level.steps)[level.next++];
        const std::string anim = step_anim(step);
        if (anim.empty()) continue;
        const auto own = step.find("duration");
        const double seconds = raised(own != step.end() ? number_of(*own).value_or(level.seconds) : level.seconds);
        visit(anim, seconds);  // may grow `path`; `level` is not used afterwards
    }
    if (out.size() > MAX_QUEUE_ENTRIES) out.resize(MAX_QUEUE_ENTRIES);
    return out;
}

std::vector<AnimationStep> build_animation_queue(const json& library, const CatalogueLookup& catalogue,
                                                 const json& steps, const std::string& event_key) {
    std::vector<AnimationStep> queue;
    if (!steps.is_array()) return queue;
    for (const json& step : steps) {
        if (queue.size() >= MAX_QUEUE_ENTRIES) break;
        const std::string anim = step_anim(step);
        if (anim.empty()) continue;
        const auto d = step.find("duration");
        const double seconds =
            raised(d != step.end() ? number_of(*d).value_or(DEFAULT_STEP_SECONDS) : DEFAULT_STEP_SECONDS);
        // The duration is already settled here, so a step without one passes 2.0 s down to the
        // nested steps that lack their own.
        auto entries = _expand_animation_step_for_queue(library, catalogue, anim, json(seconds), event_key);
        // One expansion may fill the whole limit by itself, so it is cut to the space left: with
        // 4000 entries queued, only 96 of 200 new ones are kept.
        const std::size_t room = MAX_QUEUE_ENTRIES - queue.size();
        if (entries.size() > room) entries.resize(room);
        queue.insert(queue.end(), entries.begin(), entries.end());
    }
    return queue;
}

}  // namespace vx::app
