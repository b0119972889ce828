/*
 * Lists and edits an animation library, a JSON object of name -> {"events": {event: [{"anim",
 * "duration"}, ...]}}. The row builders turn the library and the catalogue labels into list text,
 * with parallel vectors that lead from a row back to its label or stored step index. The edits
 * take such stored indexes, change the library in place and report through a ComposerOutcome: a
 * box for a refusal, or the changed flag with the animation, step and status to show. Nothing here
 * writes a file, so the caller must act on the changed flag. Deletion takes two calls,
 * delete_check for the name and then delete_animation.
 */
#include "composer.hpp"

#include <algorithm>
#include <cstdio>

#include "fx_editor_model.hpp"
#include "vx/text.hpp"

namespace vx::app::fx {

namespace {

// Finds the step list of one event, or null when a level is absent or has the wrong type. Each key
// is tested with contains() first, because operator[] on a mutable JSON object would insert it and
// a mere lookup would alter the library. The pointer goes into the library, so it holds only until
// the containers around it change.
json* event_list(json& library, const std::string& name, const std::string& event) {
    if (!library.is_object() || !library.contains(name)) return nullptr;
    json& rec = library[name];
    if (!rec.is_object() || !rec.contains("events") || !rec["events"].is_object()) return nullptr;
    json& events = rec["events"];
    if (!events.contains(event) || !events[event].is_array()) return nullptr;
    return &events[event];
}

const json* event_list(const json& library, const std::string& name, const std::string& event) {
    // The cast selects the mutable overload; without it this would call itself forever. It is
    // sound only while that overload writes nothing.
    return event_list(const_cast<json&>(library), name, event);
}

ComposerOutcome box(const std::string& title, const std::string& text) {
    ComposerOutcome o;
    o.box_title = title;
    o.box_text = text;
    return o;
}

bool has(const json& library, const std::string& name) { return library.is_object() && library.contains(name); }

}  // namespace

// Catalogue labels come first in their given order, then the library's names sorted without regard
// to case. A name that matches a catalogue label in any case is left out: "rainbow" is not listed
// beside "RAINBOW".
std::vector<AssetEntry> _fx_editor_asset_entries(const std::vector<std::string>& catalogue_labels,
                                                 const json& animation_library) {
    std::vector<AssetEntry> out;
    std::vector<std::string> lowered;
    for (const auto& label : catalogue_labels) {
        out.push_back({label, label.rfind("FX: ", 0) == 0 ? "effect" : "animation"});
        lowered.push_back(to_lower(label));
    }
    std::vector<std::string> names;
    if (animation_library.is_object())
        for (auto it = animation_library.begin(); it != animation_library.end(); ++it) names.push_back(it.key());
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
    for (const auto& n : names)
        if (std::find(lowered.begin(), lowered.end(), to_lower(n)) == lowered.end()) out.push_back({n, "animation"});
    return out;
}

// Applies the kind filter and a case-blind substring search, then sorts by label. A filter other
// than "animations" or "effects" keeps both kinds, and a blank search matches everything.
AssetRows asset_rows(const std::vector<AssetEntry>& entries, const std::string& search, const std::string& filter) {
    const std::string needle = to_lower(trim(search));
    // Points into `entries`, which outlives this function's work; only the labels are copied out.
    std::vector<const AssetEntry*> kept;
    for (const auto& e : entries) {
        if (filter == "animations" && e.kind != "animation") continue;
        if (filter == "effects" && e.kind != "effect") continue;
        if (!needle.empty() && to_lower(e.label).find(needle) == std::string::npos) continue;
        kept.push_back(&e);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AssetEntry* a, const AssetEntry* b) { return to_lower(a->label) < to_lower(b->label); });
    AssetRows out;
    for (const AssetEntry* e : kept) {
        out.rows.push_back((e->kind == "effect" ? "[E] " : "[A] ") + e->label);
        out.labels.push_back(e->label);
    }
    // The placeholder gets no entry in `labels`, so `rows` is then one longer. asset_name_of_row
    // depends on that to tell it from a real asset.
    if (out.rows.empty()) out.rows.push_back(NO_ASSETS_ROW);
    return out;
}

std::optional<std::string> asset_name_of_row(const AssetRows& list, int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= list.rows.size()) return std::nullopt;
    // The label is preferred to the row text because it needs no parsing. The text is used only
    // for rows beyond the labels.
    if (static_cast<std::size_t>(row) < list.labels.size()) return list.labels[static_cast<std::size_t>(row)];
    const std::string& text = list.rows[static_cast<std::size_t>(row)];
    if (text == NO_ASSETS_ROW) return std::nullopt;
    // Both prefixes are four characters long, which is what substr(4) drops.
    if (text.rfind("[A] ", 0) == 0 || text.rfind("[E] ", 0) == 0) return text.substr(4);
    return text;
}

// Builds one row for each step that is an object, such as "01. RAINBOW (1.50s)". Rows and stored
// steps can differ in number, so a row must go through index_map before it is used as a step
// index.
StepRows step_rows(const json& animation_library, const std::string& animation, const std::string& event) {
    StepRows out;
    if (animation.empty()) return out;
    const json* steps = event_list(animation_library, animation, event);
    if (!steps) return out;
    for (std::size_t i = 0; i < steps->size(); ++i) {
        const json& step = (*steps)[i];
        // Skipped entries still count in the numbering: an object, a number and an object give
        // rows "01." and "03." with index_map {0, 2}.
        if (!step.is_object()) continue;
        std::string anim = step.contains("anim") && step["anim"].is_string() ? step["anim"].get<std::string>() : "";
        if (anim.empty()) anim = "NONE";
        // A duration that is not a number shows as 0.00s; the stored value is left alone.
        const double dur = step.contains("duration") && step["duration"].is_number() ? step["duration"].get<double>() : 0.0;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%02zu. ", i + 1);
        char dur_text[32];
        std::snprintf(dur_text, sizeof dur_text, "%.2fs", dur);
        out.rows.push_back(std::string(buf) + anim + " (" + dur_text + ")");
        out.index_map.push_back(i);
    }
    return out;
}

std::vector<std::string> animation_names(const json& animation_library) {
    std::vector<std::string> names;
    if (animation_library.is_object())
        for (auto it = animation_library.begin(); it != animation_library.end(); ++it) names.push_back(it.key());
    std::sort(names.begin(), names.end());  // byte order of UTF-8 is code-point order
    return names;
}

double step_duration(const json& value) { return std::max(0.1, number_of(value).value_or(1.0)); }

// Replaces the selected step, or appends one when no valid step is selected. Every refusal comes
// before the first write, so a refused call leaves the library as it was.
ComposerOutcome add_or_update_step(json& library, const std::string& name_entry, const std::string& event,
                                   const std::string& asset_field, const std::string& step_asset,
                                   const json& duration, std::optional<std::size_t> selected_step) {
    const std::string name = trim(name_entry);
    if (name.empty()) return box("Missing Name", "Enter an animation name first.");
    // The Asset field shows what the operator chose; the step asset may have
    // been reset by a reference refresh since.
    std::string asset = trim(asset_field);
    if (asset.empty()) asset = trim(step_asset);
    if (asset.empty()) return box("Missing Animation", "Select an animation/effect for this step.");
    // Compared without case, so "Intro" cannot hold a step "INTRO" either.
    if (to_lower(asset) == to_lower(name))
        return box("Invalid Step", "An animation cannot directly reference itself as a step.");
    if (!library.is_object()) library = json::object();
    // operator[] creates the record when the name is new. The checks below then replace any level
    // of the wrong type, so that `steps` is sure to be an array before it is indexed or appended
    // to.
    json& rec = library[name];
    if (!rec.is_object()) rec = json{{"events", json::object()}};
    if (!rec.contains("events") || !rec["events"].is_object()) rec["events"] = json::object();
    json& steps = rec["events"][event];
    if (!steps.is_array()) steps = json::array();
    const json step = {{"anim", asset}, {"duration", step_duration(duration)}};
    ComposerOutcome o;
    std::string mode = "added";
    // An index past the end counts as no selection. With three steps, index 1 is overwritten,
    // while index 5 or none appends and reports step 3.
    if (selected_step && *selected_step < steps.size()) {
        steps[*selected_step] = step;
        o.step = *selected_step;
        mode = "updated";
    } else {
        steps.push_back(step);
        o.step = steps.size() - 1;
    }
    o.changed = true;
    o.animation = name;
    o.status = "Step " + mode + " in '" + name + "' (" + event + ").";
    return o;
}

ComposerOutcome remove_step(json& library, const std::string& edited, const std::string& event,
                            std::optional<std::size_t> selected_step) {
    if (edited.empty()) return box("Remove Step", "Select an animation first.");
    json* steps = event_list(library, edited, event);
    if (!steps || steps->empty()) return box("Remove Step", "No " + event + " steps to remove.");
    // Guards the erase below, since an index left over from a longer list would lie outside the
    // array.
    if (!selected_step || *selected_step >= steps->size()) return box("Remove Step", "Select a step first.");
    steps->erase(steps->begin() + static_cast<std::ptrdiff_t>(*selected_step));
    ComposerOutcome o;
    o.changed = true;
    o.animation = edited;
    // Selects the step that moved into the gap, or the new last one: removing index 2 of 3 selects
    // 1. With the list empty, no step is reported.
    if (!steps->empty()) o.step = std::min(*selected_step, steps->size() - 1);
    o.status = "Removed step from '" + edited + "' (" + event + ").";
    return o;
}

// Swaps the selected step with the one `direction` places away. A move that cannot be made returns
// an outcome with no box and no change, unlike remove_step, which explains its refusals.
ComposerOutcome move_step(json& library, const std::string& edited, const std::string& event,
                          std::optional<std::size_t> selected_step, int direction) {
    ComposerOutcome o;
    if (edited.empty() || !selected_step) return o;
    json* steps = event_list(library, edited, event);
    if (!steps || steps->size() < 2 || *selected_step >= steps->size()) return o;
    // Signed arithmetic lets step 0 moved by -1 come out as -1 and be refused; an unsigned index
    // would wrap to a huge value.
    const long long to = static_cast<long long>(*selected_step) + direction;
    if (to < 0 || to >= static_cast<long long>(steps->size())) return o;
    std::swap((*steps)[*selected_step], (*steps)[static_cast<std::size_t>(to)]);
    o.changed = true;
    o.animation = edited;
    o.step = static_cast<std::size_t>(to);
    o.status = "Reordered step in '" + edited + "' (" + event + ").";
    return o;
}

ComposerOutcome save_animation(json& library, const std::string& name_entry) {
    const std::string name = trim(name_entry);
    if (name.empty()) return box("Missing Name", "Enter an animation name first.");
    if (!library.is_object()) library = json::object();
    // An existing record is kept with its steps; only a new name gets an empty one. The outcome
    // counts as changed in both cases, so saving again still asks for a write.
    if (!library.contains(name)) library[name] = json{{"events", json::object()}};
    ComposerOutcome o = box("Saved", "Animation '" + name + "' saved.");
    o.changed = true;
    o.animation = name;
    return o;
}

ComposerOutcome new_animation(json& library, const std::optional<std::string>& answer, bool open_existing) {
    // No answer at all gives an empty outcome, whereas a blank answer gets a box.
    if (!answer) return {};
    const std::string name = trim(*answer);
    if (name.empty()) return box("New Animation", "Enter an animation name.");
    ComposerOutcome o;
    if (has(library, name)) {
        // An existing animation is never overwritten. Without `open_existing` the outcome is
        // empty; with it the animation is named for selection, but not marked changed because the
        // library is the same.
        if (!open_existing) return o;
        o.animation = name;
        o.status = "Opened animation '" + name + "'.";
        return o;
    }
    if (!library.is_object()) library = json::object();
    library[name] = json{{"events", json::object()}};
    o.changed = true;
    o.animation = name;
    o.status = "Created animation '" + name + "'. Add steps and click SAVE.";
    return o;
}

// Settles which animation to delete without touching the library. The edited animation wins over
// the name typed in, and the result's `animation` is the name to hand to delete_animation.
ComposerOutcome delete_check(const json& library, const std::string& edited, const std::string& name_entry) {
    const std::string name = !edited.empty() ? edited : trim(name_entry);
    if (name.empty()) return box("Delete Animation", "Select or enter an animation name first.");
    if (!has(library, name)) return box("Delete Animation", "Animation '" + name + "' was not found.");
    ComposerOutcome o;
    o.animation = name;
    return o;
}

ComposerOutcome delete_animation(json& library, const std::string& name) {
    ComposerOutcome o;
    // The name is looked up again here, so a call for an animation that is already gone changes
    // nothing.
    if (!has(library, name)) return o;
    library.erase(name);
    o.changed = true;
    // `animation` is left unset, as the name no longer leads to a record.
    o.status = "Deleted animation '" + name + "'.";
    return o;
}

// Returns the steps of an event, or those of its alternative key when the event is missing or its
// list is empty: GAME_START without steps gives those of START. Other keys have no alternative and
// give an empty array.
json trigger_steps(const json& library, const std::string& animation, const std::string& event_key) {
    auto steps_of = [&](const std::string& ev) -> json {
        const json* l = event_list(library, animation, ev);
        // Hands back a copy, so the result stays valid when the library is edited later.
        return l ? *l : json::array();
    };
    json steps = steps_of(event_key);
    if (!steps.empty()) return steps;
    const std::string fallback = event_key == "GAME_START" ? "START"
                                 : event_key == "GAME_QUIT" ? "END"
                                 : event_key == "DEFAULT"   ? "IDLE"
                                                            : "";
    return fallback.empty() ? json::array() : steps_of(fallback);
}

}  // namespace vx::app::fx
