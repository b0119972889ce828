/*
 * Builds, upgrades, lists and looks up the records of the FX library, and shapes records for
 * saving and import. Small tables of looks supply values for older effects and presets, and
 * editor_state_from_row widens such a row into a full editor state for both parameter sides.
 * read_startup_library ties this together: it opens the library, adds or refreshes the quick
 * effects and preset entries in memory, then writes them once. The asset manager functions turn
 * the library into filtered rows and later find the record behind a row, which works only while
 * both use the same order, filter and search.
 */
#include "fx_library_records.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

#include "FXLibrary.hpp"
#include "engine/presets.hpp"
#include "fx_editor_model.hpp"
#include "vx/file_lock.hpp"
#include "vx/text.hpp"

namespace vx::app::fx {

namespace fs = std::filesystem;

namespace {

json look(double rate, double intensity, double stagger, const char* curve, const char* wave) {
    return json{{"rate", rate}, {"intensity", intensity}, {"stagger", stagger}, {"curve", curve}, {"wave_type", wave}};
}

std::string underscored(const std::string& name) {
    // " Pulse Red " becomes "pulse_red", the form the table of looks is keyed by.
    std::string key = to_lower(trim(name));
    std::replace(key.begin(), key.end(), ' ', '_');
    return key;
}

const json* object_at(const json& j, const char* key) {
    if (!j.is_object()) return nullptr;
    auto it = j.find(key);
    // The pointer leads into `j` itself, so it holds only as long as that JSON is not changed.
    return it != j.end() && it->is_object() ? &*it : nullptr;
}

std::string text_at(const json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    // A value that is not text is given as its JSON text, so a name stored as 5 reads "5"; missing
    // and null read as empty.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

bool has_editor_state(const json& record, const char* part) {
    const json* p = object_at(record, part);
    return p && object_at(*p, "editor_state");
}

bool contains_ci(const std::string& text, const std::string& search) {
    const std::string needle = to_lower(search);
    // An empty search matches every text.
    return needle.empty() || to_lower(text).find(needle) != std::string::npos;
}

// The library's records by trimmed, lower-case name; a later one wins.
std::map<std::string, std::string> ids_by_name(const json& db) {
    std::map<std::string, std::string> out;
    if (const json* fx = object_at(db, "fx"))
        for (auto it = fx->begin(); it != fx->end(); ++it)
            if (it->is_object()) out[to_lower(trim(text_at(*it, "name")))] = it.key();
    return out;
}

}  // namespace

json _legacy_effect_editor_profile(const std::string& name) {
    static const std::map<std::string, json> rows = {
        {"rainbow", look(1.0, 1.0, 0.1, "Linear", "Sine")},
        {"breath", look(0.6, 1.0, 0.06, "Ease-In", "Sine")},
        {"strobe", look(2.6, 1.0, 0.0, "Linear", "Square")},
        {"fade", look(0.8, 1.0, 0.04, "Linear", "Triangle")},
        {"pulse_red", look(1.2, 1.0, 0.05, "Ease-In", "Sine")},
        {"pulse_green", look(1.2, 1.0, 0.05, "Ease-In", "Sine")},
        {"pulse_blue", look(1.2, 1.0, 0.05, "Ease-In", "Sine")},
        {"hyper_strobe", look(3.0, 1.0, 0.0, "Linear", "Square")},
    };
    auto it = rows.find(underscored(name));
    // An unknown name is not an error; it gets the rainbow row.
    return it != rows.end() ? it->second : rows.at("rainbow");
}

json editor_state_from_row(const json& row, std::optional<double> rate) {
    // A given rate replaces the row's own. The other row fields are read with `at`, which throws
    // when one is missing, so a row needs all five fields unless the rate is given.
    const json r = rate ? json(*rate) : row.at("rate");
    json s = json::object();
    // Both sides start out equal: the row is written once under the bare names and once under
    // "anim_". The names are those the editor core reads when it applies a state.
    for (const std::string p : {"", "anim_"}) {
        s[p + "rate"] = r;
        s[p + "intensity"] = row.at("intensity");
        s[p + "stagger"] = row.at("stagger");
        s[p + "width"] = 0.5;
        s[p + "bias"] = 0.0;
        s[p + "width_bias_lock"] = false;
        s[p + "curve"] = row.at("curve");
        s[p + "wave_type"] = row.at("wave_type");
    }
    s["selected_buttons"] = json::array();
    s["assignments"] = json::object();
    s["anim_preview_mode"] = nullptr;
    s["trim_start"] = 0.0;
    s["trim_end"] = 100.0;
    return s;
}

json _effects_preset_editor_state(const std::string& preset_id) {
    static const std::map<std::string, json> rows = {
        {"showroom_default", look(1.0, 1.0, 0.08, "Linear", "Sine")},
        {"classic_static", look(0.2, 0.6, 0.0, "Linear", "Sine")},
        {"neon_minimal", look(0.9, 0.9, 0.04, "Ease-In", "Sine")},
        {"party_mode", look(1.6, 1.0, 0.1, "Linear", "Triangle")},
        {"tease", look(1.0, 1.0, 0.1, "Linear", "Sine")},
        {"tease_independent", look(1.1, 1.0, 0.14, "Linear", "Sine")},
    };
    // The id must match exactly, case included; any other id gets the rainbow look.
    auto it = rows.find(preset_id);
    return editor_state_from_row(it != rows.end() ? it->second : _legacy_effect_editor_profile("rainbow"));
}

std::optional<json> _build_editor_state_from_legacy_fx(const json& record) {
    if (!record.is_object()) return std::nullopt;
    // Static, because `m` below may refer to it when the record has no "main".
    static const json empty = json::object();
    const json* main = object_at(record, "main");
    const json& m = main ? *main : empty;
    const json* flags = object_at(m, "fx_flags");
    std::string key;
    // The first flag in this order wins when several are on, and only a boolean true counts, not
    // the number 1.
    for (const char* f : {"rainbow", "breath", "strobe", "fade"})
        if (flags && flags->contains(f) && (*flags)[f].is_boolean() && (*flags)[f].get<bool>()) {
            key = f;
            break;
        }
    // With no flag on, the name chooses the row: "Hyper Strobe" finds hyper_strobe with its Square
    // wave and rate 3.0.
    if (key.empty()) key = text_at(record, "name");
    const json row = _legacy_effect_editor_profile(key);
    double rate = row["rate"].get<double>();
    // A numeric speed takes the place of the row's rate and is then held within 0.1 to 5.0: a
    // speed of 8 becomes 5.0, a speed of 0 becomes 0.1.
    if (auto it = m.find("speed"); it != m.end() && it->is_number()) rate = it->get<double>();
    return editor_state_from_row(row, std::clamp(rate, 0.1, 5.0));
}

bool _upgrade_legacy_fx_to_editor_state(json& record) {
    // An editor state in either part means there is nothing to upgrade. Whenever the result is
    // false the record is unchanged, so callers save only on true.
    if (!record.is_object() || has_editor_state(record, "main") || has_editor_state(record, "meta")) return false;
    const auto state = _build_editor_state_from_legacy_fx(record);
    if (!state) return false;
    // Both parts must be objects before the writes below, since a text or list cannot take a named
    // field.
    for (const char* part : {"main", "meta"})
        if (!record.contains(part) || !record[part].is_object()) record[part] = json::object();
    record["main"]["editor_state"] = *state;
    record["meta"]["editor_state"] = *state;
    record["meta"]["upgraded_from_legacy"] = true;
    return true;
}

bool _fx_library_matches_filter(const json& record, const std::string& filter) {
    const std::string f = to_lower(trim(filter));
    static const std::vector<std::string> never = {"animations", "animation",   "button_maps", "button map",
                                                   "button maps", "maps",       "buttons"};
    // These filters name other kinds of asset, so no effect matches them.
    if (std::find(never.begin(), never.end(), f) != never.end()) return false;
    if (f == "audio") return !text_at(record, "audio_path").empty();
    if (f == "presets") {
        const json* meta = object_at(record, "meta");
        return meta && text_at(*meta, "source") == "effects_preset";
    }
    // Any filter text not handled above, such as "all" or "effects", lets the record through.
    return true;
}

int _ensure_quick_fx_library_entries(FXLibrary& library) {
    int saved = 0;
    const auto by_name = ids_by_name(library._db);
    for (const char* name : {"RAINBOW", "BREATH", "STROBE", "FADE"}) {
        const std::string lower = to_lower(name);
        // A record already bearing the name, ignoring case and outer blanks, is not replaced; at
        // most it gains an editor state.
        if (auto it = by_name.find(lower); it != by_name.end()) {
            const json* existing = library.get_fx_by_id(it->second);
            if (!existing) continue;
            // Upgraded as a copy, because the library hands out its record read-only.
            json upgraded = *existing;
            if (_upgrade_legacy_fx_to_editor_state(upgraded)) {
                upgraded["fx_id"] = it->second;  // saved in its own place
                library.save_fx(upgraded);
                ++saved;
            }
            continue;
        }
        // Exactly one flag is on, and it chooses the look. The speed of 1.0 then replaces the
        // row's rate, so STROBE gets the Square wave but a rate of 1.0, not 2.6.
        json flags = {{"rainbow", false}, {"breath", false}, {"strobe", false}, {"fade", false}};
        flags[lower] = true;
        json record = {{"fx_id", ""},       {"name", name},  {"entrance", json::object()},
                       {"main", {{"fx_flags", flags}, {"speed", 1.0}}},
                       {"exit", json::object()}, {"audio_path", ""}, {"applied_to", json::array()}};
        // The result can be used unchecked: it is missing only for a record that is not an object.
        const json state = *_build_editor_state_from_legacy_fx(record);
        record["main"]["editor_state"] = state;
        record["meta"] = {{"source", "quick_fx_template"}, {"quick_fx", true}, {"editor_state", state}};
        library.save_fx(record);
        ++saved;
    }
    return saved;
}

int _ensure_effects_preset_library_entries(FXLibrary& library, const PresetMap& presets) {
    if (presets.empty()) return 0;
    int saved = 0;
    const auto by_name = ids_by_name(library._db);
    for (const EffectPreset& preset : presets) {
        // The stored name is built from the preset's name, so preset "Tease" is looked up and
        // saved as "EFFECTS: TEASE". A renamed preset therefore gets a new entry.
        const std::string name = "EFFECTS: " + to_upper(preset.name);
        const json state = _effects_preset_editor_state(preset.preset_id);
        const std::string& id = preset.preset_id;
        const json flags = {{"rainbow", id == "showroom_default" || id == "party_mode"},
                            {"breath", id == "neon_minimal"},
                            {"strobe", false},
                            {"fade", id == "classic_static"}};
        // The speed repeats the state's rate, which is 1.6 for party_mode, so both places agree.
        const json main = {{"fx_flags", flags}, {"speed", state["rate"]}, {"editor_state", state}};
        const json meta = {{"source", "effects_preset"},
                           {"managed", true},
                           {"effects_preset_id", id},
                           {"description", preset.description},
                           {"editor_state", state}};
        if (auto it = by_name.find(to_lower(name)); it != by_name.end()) {
            const json* existing = library.get_fx_by_id(it->second);
            if (!existing) continue;
            const json* old_meta = object_at(*existing, "meta");
            // Only the id and the description are compared. When both match, the record keeps its
            // main part and everything else as it stands; a changed look alone does not rewrite
            // it.
            const bool same = old_meta && old_meta->contains("effects_preset_id") &&
                              (*old_meta)["effects_preset_id"] == id && old_meta->contains("description") &&
                              (*old_meta)["description"] == preset.description;
            if (same) continue;
            // Starting from the existing record keeps its other fields, such as audio_path and
            // applied_to; main and meta are replaced whole.
            json updated = *existing;
            updated["fx_id"] = it->second;
            updated["name"] = name;
            updated["main"] = main;
            updated["meta"] = meta;
            library.save_fx(updated);
            ++saved;
            continue;
        }
        library.save_fx(json{{"fx_id", ""},
                             {"name", name},
                             {"entrance", json::object()},
                             {"main", main},
                             {"exit", json::object()},
                             {"audio_path", ""},
                             {"applied_to", json::array()},
                             {"meta", meta}});
        ++saved;
    }
    return saved;
}

StartupLibrary read_startup_library(const fs::path& file, const PresetMap* presets) {
    StartupLibrary out;
    try {
        out.library = std::make_unique<FXLibrary>(file, FXLibrary::WithoutMigration{});
        // Without presets the library is only read: no entries are added, the quick effects
        // included, and nothing is written.
        if (presets) {
            // One write for all of them: a library of sound-built effects is
            // megabytes, written whole each time.
            FXLibrary::HeldWrites held(*out.library);
            _ensure_quick_fx_library_entries(*out.library);
            _ensure_effects_preset_library_entries(*out.library, *presets);
            // While another program writes the library the entries stay in
            // memory and go with the next write: whatever waits for this read
            // (a save from the window) does not wait for that program too.
            NoLockWait no_wait;
            try {
                held.write();
            } catch (...) {
                // Only a busy lock is passed over; any other write error goes on to the outer
                // handler.
                if (!no_wait.busy()) throw;
            }
        }
    } catch (...) {
        // The error is handed back, not thrown, so the caller has to look at `failure`. The
        // library is null if opening it failed, but is still there if a later step did.
        out.failure = std::current_exception();
    }
    return out;
}

// ---------------------------------------------------------------- asset manager

std::vector<std::string> fx_keys_in_list_order(const json& library_db) {
    std::vector<std::string> starred, rest;
    if (const json* fx = object_at(library_db, "fx"))
        for (auto it = fx->begin(); it != fx->end(); ++it) {
            const json& rec = it.value();
            if (!rec.is_object()) continue;
            // "starred" may be a boolean or a number; text does not count. With keys a, b, c and
            // only b starred, the order is b, a, c.
            const bool star = rec.contains("starred") && fx::flag_of(rec["starred"]).value_or(false);
            (star ? starred : rest).push_back(it.key());
        }
    starred.insert(starred.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return starred;
}

const json* fx_record_at(const json* library_db, const std::string& key) {
    const json* fx = library_db ? object_at(*library_db, "fx") : nullptr;
    if (!fx) return nullptr;
    const auto it = fx->find(key);
    // Gives null for a missing key as well as for an entry that is not an object, so callers need
    // one check.
    return it != fx->end() && it->is_object() ? &*it : nullptr;
}

std::string _fx_assets_item_key(const json& entry) {
    // The result looks like "effect:rainbow" and serves to find a row again after the list is
    // rebuilt. Names of one kind that differ only in case share a key.
    return to_lower(trim(text_at(entry, "kind"))) + ":" + to_lower(trim(text_at(entry, "name")));
}

std::string asset_row_text(const json& entry) {
    const std::string kind = text_at(entry, "kind");
    // Any kind other than effect and animation is tagged as a map.
    const char* tag = kind == "effect" ? "[FX]" : kind == "animation" ? "[ANM]" : "[MAP]";
    return std::string(tag) + " " + text_at(entry, "name");
}

namespace {

std::vector<std::string> names_ci_sorted(const json& map) {
    std::vector<std::string> names;
    if (map.is_object())
        for (auto it = map.begin(); it != map.end(); ++it) names.push_back(it.key());
    // Stable, so names that differ only in case keep the order they had in the map.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
    return names;
}

// By exact name first, then ignoring case.
const json* find_named(const json* map, const std::string& name) {
    if (!map || !map->is_object()) return nullptr;
    // The exact name goes first so that, with both "Glow" and "glow" stored, each finds its own
    // record; only then does the first match ignoring case count.
    if (auto it = map->find(name); it != map->end()) return &*it;
    const std::string lower = to_lower(name);
    for (auto it = map->begin(); it != map->end(); ++it)
        if (to_lower(it.key()) == lower) return &*it;
    return nullptr;
}

}  // namespace

AssetEntries _fx_assets_entries(const AssetSources& src, const std::string& filter_text, const std::string& search) {
    AssetEntries out;
    const std::string filter = to_lower(trim(filter_text));
    static const json empty = json::object();
    if (filter == "all" || filter == "effects" || filter == "audio" || filter == "presets") {
        // This list holds every effect key before filter and search, because
        // _fx_library_item_from_index applies both again itself.
        out.fx_in_list_order = fx_keys_in_list_order(src.fx_db ? *src.fx_db : empty);
        for (const auto& key : out.fx_in_list_order) {
            // The pointer needs no check: the key list contains only keys whose records are
            // objects.
            const json& rec = *fx_record_at(src.fx_db, key);
            std::string name = text_at(rec, "name");
            // The search sees the stored name, before "Unnamed" is filled in, so searching for
            // "unnamed" does not find effects without a name.
            if (!contains_ci(name, search) || !_fx_library_matches_filter(rec, filter)) continue;
            if (name.empty()) name = "Unnamed";
            const json* meta = object_at(rec, "meta");
            out.entries.push_back({{"kind", "effect"},
                                   {"name", name},
                                   {"fx_key", key},
                                   {"audio_path", text_at(rec, "audio_path")},
                                   {"source", meta ? text_at(*meta, "source") : std::string()}});
        }
    }
    if (filter == "all" || filter == "animations") {
        for (const auto& name : names_ci_sorted(src.animation_library ? *src.animation_library : empty)) {
            if (trim(name).empty() || !contains_ci(name, search)) continue;
            // Indexing is sound here because the names were taken from this same library; a null
            // library gives no names and the loop does not run.
            const json& rec = (*src.animation_library)[name];
            out.entries.push_back({{"kind", "animation"}, {"name", name}, {"animation", rec.is_object() ? rec : empty}});
        }
    }
    if (filter == "all" || filter == "button_maps") {
        const json* ws_maps = src.workstation_library ? object_at(*src.workstation_library, "button_maps") : nullptr;
        for (const auto& name : src.map_names) {
            if (!contains_ci(name, search)) continue;
            const json* km = find_named(src.keymap_library, name);
            const json* ws = find_named(ws_maps, name);
            // A keymap entry decides the source; otherwise the workstation's own source is used,
            // and "map" when that is empty or neither has the name.
            std::string source = km ? "keymap" : ws ? text_at(*ws, "source") : std::string();
            if (source.empty()) source = "map";
            std::string path = km ? text_at(*km, "path") : std::string();
            // The path is chosen separately: a keymap entry without a path still takes the
            // workstation's.
            if (path.empty() && ws) path = text_at(*ws, "path");
            out.entries.push_back({{"kind", "button_map"},
                                   {"name", name},
                                   {"controls", src.map_controls ? src.map_controls(name) : json::object()},
                                   {"source", source},
                                   {"path", path}});
        }
    }
    return out;
}

std::optional<std::size_t> asset_row_to_select(const json& entries, const std::string& remembered_key) {
    if (!entries.is_array() || entries.empty()) return std::nullopt;
    std::optional<std::size_t> last;
    if (!remembered_key.empty())
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (_fx_assets_item_key(entries[i]) == remembered_key) last = i;
    return last ? last : std::optional<std::size_t>(0);
}

const json* _fx_library_item_from_index(const json& library_db, const std::vector<std::string>& fx_in_list_order,
                                        const std::string& filter, const std::string& search, std::size_t row) {
    std::size_t n = 0;
    for (const auto& key : fx_in_list_order) {
        const json* rec = fx_record_at(&library_db, key);
        // Hidden records must not count towards the row. These tests have to stay the same as
        // those in _fx_assets_entries, or a click would reach the wrong record.
        if (!rec || !contains_ci(text_at(*rec, "name"), search) || !_fx_library_matches_filter(*rec, filter)) continue;
        // With A, B and C where B is hidden, row 1 gives C. A row past the last visible effect
        // gives null.
        if (n++ == row) return rec;
    }
    return nullptr;
}

// ---------------------------------------------------------------- records and files

json fx_save_record(const SaveInputs& in) {
    // The sound the operator picked, not the temporary WAV it became.
    const std::string sound = !in.audio_source_path.empty() ? in.audio_source_path : in.audio_wav_path;
    // Only the LED keys are recorded here; their bands stay in the editor state's assignments.
    json applied = json::array();
    if (in.fx_assignments.is_object())
        for (auto it = in.fx_assignments.begin(); it != in.fx_assignments.end(); ++it) applied.push_back(it.key());
    json r = {{"fx_id", ""}, {"name", in.name}};
    // A sequence that is not empty takes precedence, and the flags and speed are then not stored.
    const bool with_sequence = in.audio_sequence.is_object() && !in.audio_sequence.empty();
    if (with_sequence) {
        for (const char* phase : {"entrance", "main", "exit"}) {
            const json* p = object_at(in.audio_sequence, phase);
            // A phase the sequence lacks becomes an empty object, so all three phases are there
            // either way.
            r[phase] = p ? *p : json::object();
        }
    } else {
        r["entrance"] = json::object();
        r["main"] = {{"fx_flags", in.fx_flags.is_object() ? in.fx_flags : json::object()},
                     {"speed", in.speed},
                     {"editor_state", in.editor_state}};
        r["exit"] = json::object();
    }
    // Only the file name is kept: "sounds/hit.wav" is stored as "hit.wav". resolve_record_audio
    // finds the file again through its lookup.
    r["audio_path"] = sound.empty() ? std::string() : fs::path(sound).filename().string();
    r["applied_to"] = applied;
    // With a sequence, "main" belongs to the sequence, so the editor state goes into meta;
    // otherwise it already sits in "main". has_editor_state looks in both.
    r["meta"] = with_sequence ? json{{"source", "audio_sequence"}, {"editor_state", in.editor_state}}
                              : json{{"source", "fx_flags"}};
    return r;
}

std::optional<json> fx_import_record(const json& file) {
    if (!file.is_object() || !file.contains("name")) return std::nullopt;
    json r = file;
    // The id from the file is blanked, as it belongs to the library the record came from.
    r["fx_id"] = "";
    // Filled in only when missing; values the file does have are kept, whatever their type.
    if (!r.contains("applied_to")) r["applied_to"] = json::array();
    if (!r.contains("meta")) r["meta"] = json::object();
    return r;
}

std::pair<std::string, json> animation_from_file(const json& file, const std::string& fallback_name) {
    std::string name;
    json record = json::object();
    // Two layouts are read: a record with a "name" field, and a single entry keyed by its name, as
    // in {"Glow": {"events": {}}}. Anything else gives an empty record under the fallback name.
    if (file.is_object() && file.contains("name")) {
        name = trim(text_at(file, "name"));
        record = file;
        // The name is returned beside the record, so it is not kept inside it as well.
        record.erase("name");
    } else if (file.is_object() && file.size() == 1 && file.begin()->is_object()) {
        name = file.begin().key();
        record = *file.begin();
    }
    if (trim(name).empty()) name = fallback_name;
    if (!record.is_object()) record = json::object();
    // "events" is an object in every record returned, so callers can index it without a check.
    if (!object_at(record, "events")) record["events"] = json::object();
    return {name, record};
}

bool is_reserved_device_name(const std::string& file_name) {
    // Windows reserves these names whatever the extension, so only the part before the first dot
    // is compared: "com1.tar.gz" is reserved.
    std::string stem = to_upper(trim(file_name.substr(0, file_name.find('.'))));
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    // The digit must be 1 to 9 and the last character, so "COM0" and "COM10" are not reserved.
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

std::optional<fs::path> resolve_record_audio(const std::function<fs::path(const std::string&)>& lookup,
                                             const std::string& stored) {
    // Only the last part of the stored name counts, on either separator.
    std::string base = stored;
    if (auto cut = base.find_last_of("/\\"); cut != std::string::npos) base = base.substr(cut + 1);
    base = trim(base);
    // What is left after the last separator may be empty, as for "sounds/", or a name that stands
    // for a folder.
    if (base.empty() || base == "." || base == ".." || !lookup) return std::nullopt;
    const fs::path found = lookup(base);
    std::error_code ec;
    // The error code form is used so that an unreadable path gives nothing and does not throw.
    if (!fs::is_regular_file(found, ec)) return std::nullopt;
    // Links are resolved in both the file and its folder, so the comparison below is between real
    // locations.
    const fs::path file = fs::canonical(found, ec);
    if (ec) return std::nullopt;
    // A bare file name has an empty parent, which canonical cannot resolve; "." stands for it.
    const fs::path folder = fs::canonical(found.parent_path().empty() ? fs::path(".") : found.parent_path(), ec);
    if (ec) return std::nullopt;
    const fs::path rel = file.lexically_relative(folder);
    // A link in the folder that leads elsewhere yields a relative path beginning with "..", and is
    // turned down; an empty result means the two paths have no common root.
    if (rel.empty() || rel.begin()->string() == ".." || rel.is_absolute()) return std::nullopt;
    return file;
}

}  // namespace vx::app::fx
