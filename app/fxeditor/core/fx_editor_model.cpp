/*
 * Keeps the editor's values in one JSON object and tells the listeners about each write made
 * through `set`. Construction, `clear` and `erase` change values without a notice, while
 * load_initial goes through `set` and so does notify. Reads look at the written value first and
 * then at the table of absent values. An unreadable written value is treated differently by type:
 * `number` goes on to the absent table, `text` and `flag` go straight to the caller's fallback.
 */
#include "fx_editor_model.hpp"

#include <optional>

#include "vx/number_text.hpp"

namespace vx::app::fx {

namespace {

// `get` returns a reference, so the null it hands out must outlive the call.
const json& null_json() {
    static const json n;
    return n;
}

}  // namespace

std::optional<double> number_of(const json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) return read_decimal(value.get<std::string>());
    return std::nullopt;
}

std::optional<bool> flag_of(const json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0.0;
    // Text is not read as a flag: "true" gives nothing.
    return std::nullopt;
}

const json& FxEditorModel::initial_values() {
    static const json v = {
        // Asset manager page.
        {"lib_search_var", ""},
        {"lib_filter_var", "all"},
        {"profile_source_var", "Map"},
        {"profile_value_var", ""},
        // Composer page.
        {"anim_name_var", ""},
        {"event_type_var", "GAME_START"},
        {"event_anim_var", "RAINBOW"},
        {"event_dur_var", 3.0},
        {"asset_selected_var", ""},
        {"asset_search_var", ""},
        {"asset_filter_var", "all"},
        {"assign_var", "Full Range"},
        {"assign_group_var", "All"},
        {"composer_status_var", "Build animation steps and save."},
        // Modulation panel.
        {"scrub_x", 20},
        {"play_wav_var", false},
        {"preview_color_mode", "Assigned Cycle"},
        {"preview_duration", 6.0},
        {"wave_status", "No WAV loaded."},
        {"trim_start_var", 0.0},
        {"trim_end_var", 100.0},
        {"wave_type_var", "Sine"},
        {"anim_wave_type_var", "Sine"},
        {"preset_var", ""},
        {"rate_var", 1.0},
        {"intensity_var", 1.0},
        {"stagger_var", 0.0},
        {"width_var", 0.5},
        {"bias_var", 0.0},
        {"width_bias_lock_var", false},
        {"curve_var", "Linear"},
        {"anim_rate_var", 1.0},
        {"anim_intensity_var", 1.0},
        {"anim_stagger_var", 0.0},
        {"anim_width_var", 0.5},
        {"anim_bias_var", 0.0},
        {"anim_width_bias_lock_var", false},
        {"anim_curve_var", "Linear"},
        // Previews.
        {"preview_active", false},
        {"anim_preview_active", false},
        {"audio_preview_active", false},
        {"anim_preview_mode", nullptr},
    };
    return v;
}

// These differ from the starting values in places: after `clear`, assign_group_var reads
// "Selected" instead of "All", and preview_color_mode "Audio" instead of "Assigned Cycle". A key
// in neither place, such as lib_filter_var after `clear`, reads as null.
const json& FxEditorModel::absent_values() {
    static const json v = {
        {"rate_var", 1.0},
        {"intensity_var", 1.0},
        {"stagger_var", 0.0},
        {"width_var", 0.5},
        {"bias_var", 0.0},
        {"width_bias_lock_var", false},
        {"curve_var", "Linear"},
        {"wave_type_var", "Sine"},
        {"anim_rate_var", 1.0},
        {"anim_intensity_var", 1.0},
        {"anim_stagger_var", 0.0},
        {"anim_width_var", 0.5},
        {"anim_bias_var", 0.0},
        {"anim_width_bias_lock_var", false},
        {"anim_curve_var", "Linear"},
        {"anim_wave_type_var", "Sine"},
        {"trim_start_var", 0.0},
        {"trim_end_var", 100.0},
        {"preview_duration", 6.0},
        {"preview_color_mode", "Audio"},
        {"assign_group_var", "Selected"},
        {"assign_var", ""},
        {"preset_var", ""},
        {"play_wav_var", false},
        {"scrub_x", 20},
        {"anim_preview_mode", nullptr},
    };
    return v;
}

FxEditorModel::FxEditorModel() : values_(initial_values()) {}

void FxEditorModel::clear() { values_ = json::object(); }

void FxEditorModel::load_initial() {
    // Only the starting keys are written; values under other keys stay.
    for (auto it = initial_values().begin(); it != initial_values().end(); ++it) set(it.key(), it.value());
}

const json& FxEditorModel::get(const std::string& key) const {
    // A key written as null counts as present, so null comes back even where an absent value
    // exists. The reference may point into values_ and must not be kept across `erase` or `clear`.
    if (auto it = values_.find(key); it != values_.end()) return *it;
    if (auto it = absent_values().find(key); it != absent_values().end()) return *it;
    return null_json();
}

void FxEditorModel::set(const std::string& key, json value) {
    values_[key] = std::move(value);
    // A listener may write again or add listeners: walk a copy of the ids.
    std::vector<int> ids;
    for (const auto& [id, l] : listeners_) ids.push_back(id);
    // Copied because a listener may write or erase this same key, and the listeners after it still
    // need the value this call wrote.
    const json written = values_[key];
    for (int id : ids) {
        auto it = listeners_.find(id);
        // A listener taken away by an earlier one in this round is skipped.
        if (it == listeners_.end()) continue;
        // Called through a copy, so a listener can remove itself while it runs.
        Listener l = it->second;
        l(key, written);
    }
}

void FxEditorModel::erase(const std::string& key) { values_.erase(key); }

double FxEditorModel::number(const std::string& key, double fallback) const {
    if (auto it = values_.find(key); it != values_.end())
        if (auto n = number_of(*it)) return *n;
    if (auto it = absent_values().find(key); it != absent_values().end())
        if (auto n = number_of(*it)) return *n;
    return fallback;
}

std::string FxEditorModel::text(const std::string& key, const std::string& fallback) const {
    const json& v = get(key);
    if (v.is_string()) return v.get<std::string>();
    return fallback;
}

bool FxEditorModel::flag(const std::string& key, bool fallback) const {
    if (auto f = flag_of(get(key))) return *f;
    return fallback;
}

int FxEditorModel::listen(Listener listener) {
    // Ids count up and are not given out again, so an old id cannot take away a newer listener.
    const int id = next_id_++;
    listeners_[id] = std::move(listener);
    return id;
}

void FxEditorModel::unlisten(int id) { listeners_.erase(id); }

}  // namespace vx::app::fx
