/*
 * Carries out the editor's operations on the values in `model` and on the grid's `selection`: wave
 * defaults, band assignment, colour presets, and turning the state into a settings record and
 * back. Both parameter sides run through the same code, because side_keys maps a side to its model
 * keys. Collecting and applying use the same field names, so a collected record can be applied
 * again. Applying needs grid_keys filled first, since the stored selection is matched against it,
 * and it skips side values whose key the model lacks. The screen follows through the optional
 * callbacks and the model's listeners.
 */
#include "fx_editor_core.hpp"

#include <algorithm>

#include "guarded.hpp"
#include "vx/hex_rgb.hpp"
#include "vx/text.hpp"

namespace vx::app::fx {

namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The text of a stored name field; empty counts as `fallback`.
std::optional<std::string> name_field(const json& record, const char* field, const char* fallback) {
    auto it = record.find(field);
    if (it == record.end()) return std::nullopt;
    // Null means the fallback, while a missing field or a value of another type gives nothing, so
    // the caller can tell "use the default" from "leave it alone".
    if (it->is_null()) return std::string(fallback);
    if (!it->is_string()) return std::nullopt;
    std::string v = it->get<std::string>();
    if (v.empty()) v = fallback;
    return v;
}

ModulationSet side_set(const FxEditorModel& m, const SideKeys& k) {
    ModulationSet s;
    // For the numbers the model's absent values come before these literals. For curve and wave
    // type the literal is what a stored value that is not text reads as.
    s.rate = m.number(k.rate, 1.0);
    s.intensity = m.number(k.intensity, 1.0);
    s.stagger = m.number(k.stagger, 0.0);
    s.curve = m.text(k.curve, "Linear");
    s.wave_type = m.text(k.wave, "Sine");
    s.width = m.number(k.width, 0.5);
    s.bias = m.number(k.bias, 0.0);
    return s;
}

}  // namespace

std::optional<Rgb> parse_hex_colour(const json& text) {
    if (!text.is_string()) return std::nullopt;
    const std::string s = trim(text.get<std::string>());
    // The length is checked after trimming, so " #FF8000 " passes and "#FFF" gives nothing.
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    return read_hex_rgb(std::string_view(s).substr(1));
}

std::string grid_caption(const std::string& key) {
    std::string out = replace_all(key, "P1_", "");
    return replace_all(out, "P2_", "");
}

const SideKeys& side_keys(const std::string& side) {
    // Both sets are static because callers keep the returned reference.
    static const SideKeys fx{"wave_type_var", "rate_var",  "intensity_var",       "stagger_var",
                             "width_var",     "bias_var",  "width_bias_lock_var", "curve_var"};
    static const SideKeys anim{"anim_wave_type_var", "anim_rate_var", "anim_intensity_var",
                               "anim_stagger_var",   "anim_width_var", "anim_bias_var",
                               "anim_width_bias_lock_var", "anim_curve_var"};
    // Any side name other than "anim" gets the EFFECTS keys.
    return side == "anim" ? anim : fx;
}

void FxEditorCore::set_wave_type(const std::string& side, const std::string& name) {
    // The wave has to be in the model before the defaults are applied, because they are looked up
    // from the stored name.
    model.set(side_keys(side).wave, name);
    _fx_editor_apply_wave_defaults(side);
}

void FxEditorCore::_fx_editor_apply_wave_defaults(const std::string& side, bool force) {
    const SideKeys& k = side_keys(side);
    const std::string wave = model.has(k.wave) ? model.text(k.wave, "Sine") : "Sine";
    // A locked side keeps its width and bias, but the thumbnails are still redrawn because the
    // wave itself may have changed. `force` goes past the lock.
    if (!force && model.has(k.lock) && model.flag(k.lock)) {
        redraw_thumbnails();
        return;
    }
    const auto [width, bias] = _fx_editor_wave_defaults(wave);
    model.set(k.width, width);
    model.set(k.bias, bias);
    redraw_thumbnails();
}

ModulationSet FxEditorCore::_fx_editor_get_fx_modulation() const { return side_set(model, side_keys("fx")); }
ModulationSet FxEditorCore::_fx_editor_get_anim_modulation() const { return side_set(model, side_keys("anim")); }

void FxEditorCore::_fx_editor_toggle_button(const std::string& key) {
    // Worked out before the set changes, so the callback hears the state the key has after the
    // toggle.
    const bool selected = !selection.count(key);
    if (selected) selection.insert(key);
    else selection.erase(key);
    if (show_selected) show_selected(key, selected);
}

std::vector<std::string> FxEditorCore::assign_targets(const std::string& group) const {
    std::vector<std::string> out;
    if (group == "Player 1" || group == "Player 2" || group == "Admin" || group == "All") {
        for (const auto& k : grid_keys) {
            const bool p1 = starts_with(k, "P1_"), p2 = starts_with(k, "P2_");
            // "Admin" is whatever carries neither player prefix: of P1_A, P2_A and X it takes only
            // X. Named groups come back in grid order.
            if ((group == "Player 1" && p1) || (group == "Player 2" && p2) || (group == "Admin" && !p1 && !p2) ||
                group == "All")
                out.push_back(k);
        }
        return out;
    }
    // Any other group name, "Selected" included, gives the selection in ascending key order, not
    // grid order.
    return {selection.begin(), selection.end()};
}

FxEditorCore::AssignOutcome FxEditorCore::_fx_editor_assign(json& fx_assignments) const {
    AssignOutcome out;
    out.band = model.text("assign_var", "");
    const std::string group = model.has("assign_group_var") ? model.text("assign_group_var", "Selected") : "Selected";
    const auto targets = assign_targets(group);
    out.count = targets.size();
    // Without targets the assignments stay exactly as they were, and the count of 0 tells the
    // caller so.
    if (targets.empty()) return out;
    if (!fx_assignments.is_object()) fx_assignments = json::object();
    // Only the targets' entries are overwritten; bands of other LEDs stay.
    for (const auto& k : targets) fx_assignments[k] = out.band;
    return out;
}

FxEditorCore::PresetOutcome FxEditorCore::_fx_editor_apply_preset(const json& fx_presets, const SlotSetter& set_slot) {
    const std::string name = model.text("preset_var", "");
    const json* preset = nullptr;
    // Presets may be a list of objects with a "name", where the first match wins, or an object
    // keyed by name, which is tried next.
    if (!name.empty() && fx_presets.is_array())
        for (const auto& p : fx_presets)
            if (p.is_object() && p.value("name", json()) == name) {
                preset = &p;
                break;
            }
    if (!preset && !name.empty() && fx_presets.is_object() && fx_presets.contains(name)) preset = &fx_presets[name];
    // Both refusals come before the first write, so a refused preset changes nothing. The preset
    // is checked first: with neither preset nor selection the answer is no_preset.
    if (!preset || !preset->is_object()) return PresetOutcome::no_preset;
    if (selection.empty()) return PresetOutcome::no_selection;

    const json colours = preset->value("colors", json::array());
    // A copy of the keys, so the loop does not depend on the selection staying unchanged while
    // set_slot runs the caller's code.
    const std::vector<std::string> keys(selection.begin(), selection.end());
    for (const auto& key : keys) {
        // Two colours fill slots 0 and 1 and leave 2 and 3 as they are; colours past the fourth
        // are ignored.
        for (int slot = 0; slot < 4 && colours.is_array() && slot < static_cast<int>(colours.size()); ++slot) {
            const auto rgb = parse_hex_colour(colours[static_cast<std::size_t>(slot)]);
            if (!rgb || !set_slot) continue;
            guarded("FX editor preset colour", [&] { set_slot(key, slot, *rgb); });
        }
    }
    const SideKeys& k = side_keys("fx");
    // A field that is missing or does not read as a number leaves the current value in place.
    for (const auto& [field, key] : {std::pair<const char*, const std::string&>{"rate", k.rate},
                                     {"intensity", k.intensity},
                                     {"stagger", k.stagger}})
        if (auto n = preset->contains(field) ? number_of((*preset)[field]) : std::nullopt) model.set(key, *n);
    if (preset->contains("curve") && (*preset)["curve"].is_string() && !(*preset)["curve"].get<std::string>().empty())
        model.set(k.curve, (*preset)["curve"]);
    for (const auto& [field, key] :
         {std::pair<const char*, const std::string&>{"width", k.width}, {"bias", k.bias}})
        if (auto n = preset->contains(field) ? number_of((*preset)[field]) : std::nullopt) model.set(key, *n);
    return PresetOutcome::applied;
}

json FxEditorCore::_fx_editor_collect_state(const json& fx_assignments) const {
    json out = json::object();
    for (const std::string side : {"fx", "anim"}) {
        const SideKeys& k = side_keys(side);
        // The EFFECTS side has bare field names and the ANIMATION side the same ones with a
        // prefix, giving "rate" and "anim_rate".
        const std::string p = side == "anim" ? "anim_" : "";
        out[p + "rate"] = model.number(k.rate, 1.0);
        out[p + "intensity"] = model.number(k.intensity, 1.0);
        out[p + "stagger"] = model.number(k.stagger, 0.0);
        out[p + "width"] = model.number(k.width, 0.5);
        out[p + "bias"] = model.number(k.bias, 0.0);
        out[p + "width_bias_lock"] = model.flag(k.lock, false);
        out[p + "curve"] = model.text(k.curve, "Linear");
        out[p + "wave_type"] = model.text(k.wave, "Sine");
    }
    json sel = json::array();
    for (const auto& s : selection) sel.push_back(s);  // a std::set walks in ascending order
    out["selected_buttons"] = sel;
    out["assignments"] = fx_assignments.is_object() ? fx_assignments : json::object();
    const json& mode = model.get("anim_preview_mode");
    out["anim_preview_mode"] = mode.is_string() ? mode : json();
    out["trim_start"] = model.number("trim_start_var", 0.0);
    out["trim_end"] = model.number("trim_end_var", 100.0);
    return out;
}

void FxEditorCore::apply_number(const json& record, const char* field, const std::string& key) {
    if (!model.has(key)) return;
    auto it = record.find(field);
    if (it == record.end()) return;
    // A value that cannot be read keeps the old number; numeric text such as "1.5" is accepted.
    if (auto n = number_of(*it)) model.set(key, *n);
}

void FxEditorCore::apply_flag(const json& record, const char* field, const std::string& key) {
    if (!model.has(key)) return;
    auto it = record.find(field);
    if (it == record.end()) return;
    if (auto f = flag_of(*it)) model.set(key, *f);
}

void FxEditorCore::_fx_editor_apply_state(const json& record, json& fx_assignments) {
    // Leaves before fx_assignments is touched, so a bad record does not clear the assignments
    // either.
    if (!record.is_object()) return;

    // Each side's wave first: writing it brings the wave's width and bias,
    // which the stored width and bias then replace.
    const SideKeys& fx = side_keys("fx");
    if (model.has(fx.wave))
        if (auto wave = name_field(record, "wave_type", "Sine")) set_wave_type("fx", *wave);
    apply_number(record, "rate", fx.rate);
    apply_number(record, "intensity", fx.intensity);
    apply_number(record, "stagger", fx.stagger);
    apply_number(record, "width", fx.width);
    apply_number(record, "bias", fx.bias);
    // The stored lock comes last: the wave defaults above still obeyed the lock from before this
    // record. With that lock off, a record without a width ends up with the wave's default width.
    apply_flag(record, "width_bias_lock", fx.lock);
    if (model.has(fx.curve))
        if (auto curve = name_field(record, "curve", "Linear")) model.set(fx.curve, *curve);

    const SideKeys& an = side_keys("anim");
    if (model.has(an.wave)) {
        // The wave falls back from "anim_wave_type" to "wave_type" to "Sine", so a record holding
        // only wave_type "Square" sets both sides to Square. Unlike the EFFECTS wave, this one is
        // written even when the record names none.
        std::optional<std::string> wave = name_field(record, "anim_wave_type", "");
        if (!wave || wave->empty()) wave = name_field(record, "wave_type", "");
        if (!wave || wave->empty()) wave = "Sine";
        set_wave_type("anim", *wave);
    }
    apply_number(record, "anim_rate", an.rate);
    apply_number(record, "anim_intensity", an.intensity);
    apply_number(record, "anim_stagger", an.stagger);
    apply_number(record, "anim_width", an.width);
    apply_number(record, "anim_bias", an.bias);
    apply_flag(record, "anim_width_bias_lock", an.lock);
    if (model.has(an.curve))
        if (auto curve = name_field(record, "anim_curve", "Linear")) model.set(an.curve, *curve);

    std::set<std::string> named;
    if (auto it = record.find("selected_buttons"); it != record.end() && it->is_array())
        for (const auto& v : *it)
            if (v.is_string()) named.insert(v.get<std::string>());
    // Names that are not in the grid are dropped, and a record without "selected_buttons" clears
    // the selection.
    selection.clear();
    for (const auto& k : grid_keys)
        if (named.count(k)) selection.insert(k);
    // Every grid key is reported, also the unselected ones, so that earlier highlights go away.
    if (show_selected)
        for (const auto& k : grid_keys) show_selected(k, selection.count(k) > 0);

    auto assignments = record.find("assignments");
    // The stored assignments replace the current ones as a whole; nothing is merged.
    fx_assignments = assignments != record.end() && assignments->is_object() ? *assignments : json::object();

    auto mode = record.find("anim_preview_mode");
    model.set("anim_preview_mode", mode == record.end() ? json() : *mode);

    // Straight onto the sliders: the trim handlers' corrections do not run.
    for (const auto& [field, key] : {std::pair<const char*, const char*>{"trim_start", "trim_start_var"},
                                     {"trim_end", "trim_end_var"}}) {
        auto it = record.find(field);
        if (it == record.end()) continue;
        if (auto n = number_of(*it)) model.set(key, *n);
    }
}

}  // namespace vx::app::fx
