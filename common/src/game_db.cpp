/*
 * Reads a JSON game database and answers questions about its records: older entries are converted
 * to the catalog layout, unknown parts are noted, and event bindings are looked up. The small
 * accessors return a shared null or empty object where a member is absent, so lookups chain
 * without a type check at each level. Wrongly typed data therefore mostly reads as missing instead
 * of throwing.
 */
#include "vx/game_db.hpp"

#include "vx/text.hpp"

namespace vx {

// Follows Python's notion of truth: zero and empty containers are false, but a non-empty string is
// true even when it reads "0" or "false".
bool json_truthy(const json& v) {
    switch (v.type()) {
    case json::value_t::null: return false;
    case json::value_t::boolean: return v.get<bool>();
    case json::value_t::number_integer: return v.get<long long>() != 0;
    case json::value_t::number_unsigned: return v.get<unsigned long long>() != 0;
    case json::value_t::number_float: return v.get<double>() != 0.0;
    case json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object: return !v.empty();
    default: return true;
    }
}

// Falsy values become empty text, so a 0 or false looks the same as an absent member. The number
// 1994 gives "1994", and arrays or objects give compact JSON, with invalid UTF-8 replaced because
// dump would otherwise throw.
std::string json_text(const json& v) {
    if (!json_truthy(v)) return "";
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return "True";
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The reference points into `obj` or to the shared null, so `obj` must outlive it; passing a
// temporary would leave it dangling.
const json& member_or_null(const json& obj, const char* key) {
    static const json null_value;
    if (!obj.is_object()) return null_value;
    auto it = obj.find(key);
    return it == obj.end() ? null_value : *it;
}

const json& object_member(const json& obj, const char* key) {
    static const json empty = json::object();
    const json& v = member_or_null(obj, key);
    return v.is_object() ? v : empty;
}

std::string trimmed_text(const json& obj, const char* key) { return trim(json_text(member_or_null(obj, key))); }

// Blank fields are left out of the catalog, while the profile and controls are carried over whole,
// as empty objects if absent.
json _legacy_entry_to_v3(const json& legacy) {
    const json rec = legacy.is_object() ? legacy : json::object();
    const json metadata = object_member(rec, "metadata");
    const json profile = object_member(rec, "profile");
    const json controls = object_member(rec, "controls");

    std::string developer = trimmed_text(metadata, "manufacturer");
    // A manufacturer of only blanks trims to nothing and so also falls back to the vendor.
    if (developer.empty()) developer = trimmed_text(rec, "vendor");

    const std::pair<const char*, std::string> fields[] = {
        {"title", trimmed_text(metadata, "title")},
        {"developer", developer},
        {"year", trimmed_text(metadata, "year")},
        {"genre", trimmed_text(metadata, "genre")},
        {"description", trimmed_text(metadata, "description")},
        {"controller_type", trimmed_text(profile, "controller_mode")},
    };
    json catalog = json::object();
    for (const auto& [k, v] : fields)
        if (!v.empty()) catalog[k] = v;

    json out = json::object();
    // Absent means enabled, but an explicit null counts as false.
    auto oe = rec.find("override_enabled");
    out["override_enabled"] = (oe == rec.end()) ? true : json_truthy(*oe);
    out["catalog"] = catalog;
    out["profile"] = profile;
    out["controls"] = controls;
    return out;
}

void note_unknown_record_parts(const json& record, const json::json_pointer& at, UnknownParts& out) {
    using T = JsonType;
    note_unknown_members(record, at,
                         {{"profile", T::object}, {"controls", T::object}, {"modulation", T::object}, {"fx", T::object},
                          {"speed", T::number}, {"fx_id", T::text}, {"vendor", T::text}, {"metadata", T::object},
                          {"override_enabled", T::boolean}, {"catalog_override", T::object}, {"catalog_base", T::object},
                          {"catalog", T::object}, {"events", T::object}, {"full_name", T::text}},
                         true, out);
    if (!record.is_object()) return;
    // Extends the pointer by the member's key, so that a nested part is noted under its full place
    // in the document.
    const auto inner = [&](const char* key, std::initializer_list<MemberType> members) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_object()) note_unknown_members(*it, at / key, members, true, out);
    };
    inner("profile", {{"controller_mode", T::text}, {"lighting_policy", T::text}, {"default_fx", T::text},
                      {"fx_on_start", T::text}, {"fx_on_end", T::text}, {"events", T::object},
                      {"button_assignments", T::object}});
    inner("metadata", {{"title", T::text}, {"manufacturer", T::text}, {"developer", T::text}, {"year", T::text},
                       {"genre", T::text}, {"players", T::text}, {"input_buttons", T::text}, {"input_control", T::text},
                       {"source", T::text}, {"description", T::text}});
    for (const char* key : {"catalog_override", "catalog_base"})
        inner(key, {{"title", T::text}, {"developer", T::text}, {"year", T::text}, {"genre", T::text},
                    {"platforms", T::text}, {"rec_platform", T::text}, {"rank", T::text}});
}

// A failed load and a top level that is not an object both give an empty object, so lookups then
// find nothing.
json load_game_db(const fs::path& path) {
    JsonLoad r = _safe_load_json(path);
    if (!r.ok || !r.value.is_object()) return json::object();
    return std::move(r.value);
}

// The profile's events win over the record's own. An empty map there falls through to the
// record's, but a truthy value of another type, such as "x", yields an empty map and hides them.
json event_map_of(const json& record) {
    const json& profile = member_or_null(record, "profile");
    const json& pe = member_or_null(profile, "events");
    if (!pe.is_null() && json_truthy(pe)) return pe.is_object() ? pe : json::object();
    const json& top = member_or_null(record, "events");
    return top.is_object() ? top : json::object();
}

// The game's own record is tried first, then "default". A null entry counts as absent and lets the
// default through.
std::optional<json> lookup_event_binding(const json& db, const std::string& rom_key, const std::string& event) {
    const json& record = member_or_null(db, rom_key.c_str());
    const json map = event_map_of(record);
    auto it = map.find(event);
    if (it != map.end() && !it->is_null()) {
        if (it->is_object()) return *it;
        return std::nullopt;  // a plain text entry is no binding and hides the default
    }
    const json dmap = event_map_of(member_or_null(db, "default"));
    auto d = dmap.find(event);
    if (d != dmap.end() && d->is_object()) return *d;
    return std::nullopt;
}

}  // namespace vx
