/*
 * Works as a two-way mapping between a nested game record and one flat JSON object of texts keyed
 * by field. Loading starts from the defaults, overlays catalogue, metadata and profile values,
 * then derives the event texts from the effective event map. Saving goes the other way: one
 * function settles title and key, another compares the fields with those loaded and lists the
 * changes by JSON path. The event texts, the summary and the preview status are display only, so
 * no change is built from them. Nothing is kept between calls except two constant lists.
 */
#include "gm_editor.hpp"

#include "event_bindings.hpp"
#include "game_library.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

std::string field(const json& fields, const char* key) { return trimmed_text(fields, key); }

// Only an exactly empty text takes the fallback, so callers trim first; otherwise a text of blanks
// would count as a value.
std::string or_default(std::string value, const char* fallback) { return value.empty() ? fallback : value; }

}  // namespace

// The Profile page offers these in this order. A loaded record's mode is not checked against the
// list, so a field can hold a text that is not in it.
const std::vector<std::string>& gm_controller_modes() {
    static const std::vector<std::string> modes = {"ARCADE_PANEL", "GAMEPAD_GENERIC", "XINPUT_XBOX", "LIGHTGUN",
                                                   "UNKNOWN"};
    return modes;
}

const std::vector<std::string>& gm_lighting_policies() {
    static const std::vector<std::string> policies = {"AUTO", "ARCADE_ONLY", "FX_ONLY", "OFF"};
    return policies;
}

// The prefix keeps event names apart from the other field keys; the EVENTS card registers its
// labels under the same names.
std::string gm_event_field(const std::string& event) { return "gm_event_" + event; }

// gm_load_record starts from this object, so a key added here but not filled there keeps its
// initial text, as preview_status does.
json gm_field_defaults() {
    json f = json::object();
    for (const auto& c : GM_CATALOG_FIELDS) f[c.key] = "";
    f["rom_key"] = "";
    for (const auto& m : GM_METADATA_FIELDS) f[m.key] = "";
    for (const auto& e : _gm_known_events()) f[gm_event_field(e)] = "NONE";
    f["vendor"] = "";
    f["controller_mode"] = "ARCADE_PANEL";
    f["lighting_policy"] = "AUTO";
    for (const char* k : GM_HIDDEN_FX_FIELDS) f[k] = "NONE";
    f["event_summary"] = "Configured: NONE";
    f["preview_status"] = "Preview: NONE";
    return f;
}

json gm_effective_event_map(const json& record, const std::string& fx_on_start, const std::string& fx_on_end,
                            const std::string& default_fx) {
    json events = event_map_of(record);
    const std::pair<const char*, const std::string*> stand_ins[] = {
        {"GAME_START", &fx_on_start}, {"GAME_QUIT", &fx_on_end}, {"DEFAULT", &default_fx}};
    for (const auto& [event, anim] : stand_ins) {
        const std::string name = trim(*anim);
        // Presence alone decides: an event the map already holds keeps its entry, even one whose
        // animation is "NONE". With fx_on_start "RAINBOW" and no GAME_START in the map, GAME_START
        // becomes RAINBOW on the current deck.
        if (name.empty() || name == "NONE" || events.contains(event)) continue;
        events[event] = json{{"animation", name}, {"button_map", CURRENT_DECK}};
    }
    return events;
}

std::string gm_event_value_text(const json& events, const std::string& event) {
    const json& value = member_or_null(events, event.c_str());
    if (value.is_object()) {
        const std::string anim = or_default(trimmed_text(value, "animation"), "NONE");
        const std::string bmap = trimmed_text(value, "button_map");
        // A missing map and "NONE" read alike: the animation stands without brackets.
        if (bmap.empty() || bmap == "NONE") return anim;
        return anim + " (" + bmap + ")";
    }
    if (value.is_null()) return "NONE";
    // An event may also be stored as a plain value instead of an object. Strings are taken
    // directly, since the JSON text of a string could carry its quotes.
    return or_default(trim(value.is_string() ? value.get<std::string>() : json_text(value)), "NONE");
}

std::string gm_event_summary_text(const json& events) {
    const std::vector<std::string> items = _format_event_summary_items(events);
    return "Configured: " + (items.empty() ? std::string("NONE") : join(items, ", "));
}

std::string gm_event_details_text(const json& events) {
    std::vector<std::string> lines;
    // Walks the known events rather than the map, so unset events get a line too and unknown ones
    // are left out.
    for (const std::string& event : _gm_known_events()) {
        const json& value = member_or_null(events, event.c_str());
        std::string shown = "NONE";
        if (value.is_object()) {
            // Unlike the card's text, the brackets stay when no map is set: "RAINBOW (NONE)" here,
            // "RAINBOW" there.
            shown = or_default(trimmed_text(value, "animation"), "NONE") + " (" +
                    or_default(trimmed_text(value, "button_map"), "NONE") + ")";
        } else if (const std::string plain = trim(json_text(value)); !plain.empty()) {
            shown = plain;
        }
        lines.push_back(event + ": " + shown);
    }
    return join(lines, "\n");
}

GmLoadedRecord gm_load_record(const json& record, const CatalogRow& row, const std::string& key) {
    GmLoadedRecord out;
    out.fields = gm_field_defaults();
    json& f = out.fields;
    const json& profile = object_member(record, "profile");
    const json& meta = object_member(record, "metadata");
    out.override_enabled = record_override_enabled(record);

    // Needs the override flag read just above.
    const CatalogFields c = catalog_fields_for(record, row, out.override_enabled);
    f["title"] = c.title;
    f["developer"] = c.developer;
    f["year"] = c.year;
    f["genre"] = c.genre;
    f["platform"] = c.platforms;
    f["rec_platform"] = c.rec_platform;
    f["rank"] = c.rank;

    f["rom_key"] = key;
    for (const auto& m : GM_METADATA_FIELDS) f[m.key] = trimmed_text(meta, m.key);
    f["vendor"] = trimmed_text(record, "vendor");
    f["controller_mode"] = or_default(trimmed_text(profile, "controller_mode"), "ARCADE_PANEL");
    f["lighting_policy"] = or_default(trimmed_text(profile, "lighting_policy"), "AUTO");
    for (const char* k : GM_HIDDEN_FX_FIELDS) f[k] = or_default(trimmed_text(profile, k), "NONE");

    // The three effect fields must be filled before this call, and the texts below need its
    // result: an effect standing in for a missing event then shows in the card, the summary and
    // the details alike.
    out.events = gm_effective_event_map(record, f["fx_on_start"].get<std::string>(),
                                        f["fx_on_end"].get<std::string>(), f["default_fx"].get<std::string>());
    for (const auto& e : _gm_known_events()) f[gm_event_field(e)] = gm_event_value_text(out.events, e);
    f["event_summary"] = gm_event_summary_text(out.events);
    out.details = gm_event_details_text(out.events);
    return out;
}

GmSaveKey gm_save_key(const json& fields) {
    GmSaveKey k;
    k.title = field(fields, "title");
    k.key = field(fields, "rom_key");
    // A key already in the fields wins, so retitling a loaded game keeps its key; only a game
    // without one gets a key made from its title.
    if (k.key.empty()) k.key = _rom_key_from_title(k.title);
    if (k.title.empty()) {
        k.error_title = "Missing Title";
        k.error_text = "Enter a game title before saving.";
    } else if (k.key.empty()) {
        k.error_title = "Missing ROM Key";
        k.error_text = "Unable to generate ROM key.";
    }
    return k;
}

json gm_catalog_base(const CatalogRow* row) {
    json base = json::object();
    for (const auto& c : GM_CATALOG_FIELDS) base[c.record] = row ? row->get(c.column) : std::string();
    return base;
}

// `loaded` may be null, which marks a game the editor did not load: every field then counts as
// changed and no earlier value is kept.
RecordChange gm_record_change(const std::string& key, const json& fields, bool override_enabled,
                              const CatalogRow* base_row, const GmLoadedState* loaded) {
    RecordChange change{key, {}};
    const json none = json::object();
    const json& was = loaded ? loaded->record : none;
    const auto add = [&](const std::string& field_key, json::json_pointer path, json value) {
        // Compares the raw field texts, not the trimmed value that gets written. A key absent on
        // both sides reads as null twice and counts as unchanged.
        const bool changed = !loaded || fields.value(field_key, json()) != loaded->shown.value(field_key, json());
        if (!changed) return;
        change.fields.push_back(field_set(was, std::move(path), std::move(value), field_key));
        // A game the editor did not load is written as the operator typed it.
        if (!loaded) change.fields.back().was.reset();
    };
    const json::json_pointer root;
    add("vendor", root / "vendor", field(fields, "vendor"));
    for (const char* k : {"controller_mode", "lighting_policy"}) add(k, root / "profile" / k, field(fields, k));
    for (const char* k : GM_HIDDEN_FX_FIELDS) {
        const std::string v = field(fields, k);
        // Stored as empty text, which gm_load_record turns back into "NONE", so the effect
        // survives a save and reload.
        add(k, root / "profile" / k, v == "NONE" ? std::string() : v);
    }
    for (const auto& m : GM_METADATA_FIELDS) add(m.key, root / "metadata" / m.key, field(fields, m.key));
    // The flag is not among the text fields, so `add` cannot compare it and the same rule is
    // repeated here.
    if (!loaded || loaded->override_enabled != override_enabled) {
        change.fields.push_back(field_set(was, root / "override_enabled", override_enabled, "override_enabled"));
        if (!loaded) change.fields.back().was.reset();
    }
    // The comparison uses the editor's key and the path the record's: "platform" is written to
    // /catalog_override/platforms.
    for (const auto& c : GM_CATALOG_FIELDS) add(c.key, root / "catalog_override" / c.record, field(fields, c.key));

    FieldChange base_field;
    base_field.path = root / "catalog_base";
    base_field.value = gm_catalog_base(base_row);
    // Added on every call, so the change list is never empty even when nothing was edited; this
    // flag keeps a base the record already has.
    base_field.only_if_absent = true;
    change.fields.push_back(std::move(base_field));
    return change;
}

void gm_write_fields_into_record(json& record, const json& fields, bool override_enabled, const CatalogRow* base_row) {
    // The null `loaded` makes every field count as changed. The key stays empty because the change
    // is applied directly to the record passed in.
    apply_change(record, gm_record_change({}, fields, override_enabled, base_row, nullptr));
}

std::string gm_count_line(std::size_t db_records, const std::string& db_file_name, std::size_t library_rows,
                          std::size_t shown, bool filtered) {
    std::string line = "DB: " + std::to_string(db_records);
    // Without a file name the brackets go too: "DB: 3  |  Library: 3".
    if (!db_file_name.empty()) line += " (" + db_file_name + ")";
    line += "  |  Library: " + std::to_string(library_rows);
    line += "  |  Showing: " + std::to_string(shown);
    if (filtered) line += " (filtered)";
    return line;
}

}  // namespace vx::app
