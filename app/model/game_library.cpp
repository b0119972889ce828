/*
 * Builds the catalogue rows of the games from their database records and the external game files,
 * and works out the texts shown for a selected game. The table in column_places says where each
 * column's text may come from; the row builder, the reduced records and the field list all walk
 * it, so they stay in step. Rows are either rebuilt whole, which sorts them by lower-cased ROM
 * key, or replaced in place, which relies on that order. A selection gets its key, record and
 * colours first, then the texts derived from them.
 */
#include "game_library.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <map>
#include <set>

#include "AppState.hpp"
#include "event_bindings.hpp"
#include "vx/game_db.hpp"
#include "vx/json_file_form.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// A place of a catalogue text in a record: a member of one of its maps, or
// of the record itself (object nullptr).
struct Place {
    const char* object;
    const char* key;
};
using Places = std::initializer_list<Place>;

// The places each column of a row (after the ROM key) takes its text from:
// the first of them that holds one; the places after it are not read.
const std::array<Places, 7>& column_places() {
    // Entry c fills cell c + 1 of a row, so the entries must keep the order of CATALOG_HEADERS
    // after "ROM Key". With "1987" under metadata and "1986" under catalog, and no override, the
    // year shown is "1987".
    static const std::array<Places, 7> columns = {
        Places{{"catalog_override", "title"}, {"metadata", "title"}, {"catalog_base", "title"}, {"catalog", "title"}},
        Places{{"catalog_override", "developer"},
               {nullptr, "vendor"},
               {"metadata", "manufacturer"},
               {"catalog_base", "developer"},
               {"catalog", "developer"},
               {"catalog", "manufacturer"}},
        Places{{"catalog_override", "year"}, {"metadata", "year"}, {"catalog_base", "year"}, {"catalog", "year"}},
        Places{{"catalog_override", "genre"}, {"metadata", "genre"}, {"catalog_base", "genre"}, {"catalog", "genre"}},
        Places{{"catalog_override", "platforms"}, {"catalog_base", "platforms"}},
        Places{{"catalog_override", "rec_platform"}, {"catalog_base", "rec_platform"}},
        Places{{"catalog_override", "rank"}, {"catalog_base", "rank"}},
    };
    return columns;
}

const json& holder_of(const json& record, const Place& place) {
    return place.object ? object_member(record, place.object) : record;
}

// The first of the places that holds a text (trimmed), or nullptr.
const Place* first_text_place(const json& record, Places places) {
    // A text that is empty after trimming counts as missing, so a blank override falls through to
    // the next place.
    for (const Place& place : places)
        if (!trimmed_text(holder_of(record, place), place.key).empty()) return &place;
    return nullptr;
}

// Asks first_text_place instead of searching by itself, so the text in a row comes from the very
// place that listed_record_parts keeps.
std::string first_text(const json& record, Places places) {
    const Place* place = first_text_place(record, places);
    return place ? trimmed_text(holder_of(record, *place), place->key) : std::string();
}

std::string lower_trim(const std::string& s) { return game_key(s); }

// The row of the game `rom` with its database record (nullptr without one).
CatalogRow catalog_row(const std::string& rom, const json* found, const json& titles, bool with_external) {
    static const json empty = json::object();
    // A missing record, or one that is not an object, reads as an empty object, so the game still
    // gets a row.
    const json& record = found && found->is_object() ? *found : empty;
    const std::string external_title = with_external ? trimmed_text(titles, rom.c_str()) : std::string();

    CatalogRow row;
    auto& cells = row.cells;
    cells[0] = rom;
    for (std::size_t c = 0; c < column_places().size(); ++c) cells[c + 1] = first_text(record, column_places()[c]);
    if (cells[1].empty()) cells[1] = !external_title.empty() ? external_title : rom;
    return row;
}

bool gives_rom(const std::string& key, const std::string& rom) { return is_key_of(key, rom); }

}  // namespace

// ---------------------------------------------------------------- database

std::string _resolve_db_key(const GameRecords& game_db, const std::string& rom_key) {
    const std::string key = trim(rom_key);
    if (key.empty()) return {};
    // The exact key goes before the walk: with "PacMan" and "pacman" both stored, asking for
    // "pacman" gives that record and not the first in database order.
    if (game_db.contains(key)) return key;
    const std::string lower = to_lower(key);
    for (auto it = game_db.begin(); it != game_db.end(); ++it)
        if (gives_rom(it.key(), lower)) return it.key();
    return {};
}

// The key comes back even when its record is not an object, so an empty record with a key means a
// stored game and an empty key means none. The status in describe_details depends on this
// difference.
std::pair<json, std::string> _db_entry(const GameRecords& game_db, const std::string& rom_key) {
    const std::string key = _resolve_db_key(game_db, rom_key);
    if (key.empty()) return {json::object(), {}};
    const json& record = game_db.at(key);
    return {record.is_object() ? record : json::object(), key};
}

std::vector<CatalogRow> _load_game_catalog(const GameRecords& game_db, const json& external_game_files,
                                           const ExternalGameFilesCfg& cfg) {
    // Lower-cased key -> the first database key giving it.
    std::map<std::string, std::string> keys;
    // emplace keeps the entry already there, so of "PacMan" and "PACMAN" the first in database
    // order gives the row. The map also sorts by the lower-cased key, the order
    // _update_catalog_rows searches by.
    for (auto it = game_db.begin(); it != game_db.end(); ++it) keys.emplace(lower_trim(it.key()), it.key());
    const bool with_external = cfg.enabled && cfg.include_in_library;
    const json& titles = object_member(external_game_files, "titles");
    if (with_external) {
        // Entered after the database keys, so an external key adds a row only for a game the
        // database does not have.
        for (auto it = titles.begin(); it != titles.end(); ++it) keys.emplace(lower_trim(it.key()), std::string());
        const json& colors = object_member(external_game_files, "colors");
        for (auto it = colors.begin(); it != colors.end(); ++it) keys.emplace(lower_trim(it.key()), std::string());
    }

    std::vector<CatalogRow> rows;
    rows.reserve(keys.size());
    for (const auto& [rom, db_key] : keys) {
        if (rom.empty()) continue;
        const json* found = nullptr;
        // An external-only key was entered with an empty database key; a
        // database key "" is itself no game (its lower form is empty).
        if (!db_key.empty())
            if (const auto it = game_db.find(db_key); it != game_db.end()) found = &it.listed();
        rows.push_back(catalog_row(rom, found, titles, with_external));
    }
    return rows;
}

// Makes a small record from which catalog_row builds the same row as from the whole one. Places
// before the chosen one held no text and places after it are never read, so dropping both changes
// nothing.
json listed_record_parts(const json& record) {
    if (!record.is_object()) return record;
    json parts = json::object();
    // The catalogue rows: of each column, the place its text is taken from.
    for (const Places& places : column_places()) {
        const Place* place = first_text_place(record, places);
        if (!place) continue;
        // The at() finds its key because first_text_place has just read a text there. The value is
        // copied untrimmed; trimming happens when the row is built.
        const json& value = holder_of(record, *place).at(place->key);
        if (place->object) parts[place->object][place->key] = value;
        else parts[place->key] = value;
    }
    // The standalone game manager's rows: the full name, the vendor, and
    // whether the record has colours and the profile's three settings.
    for (const char* key : {"full_name", "vendor"})
        if (const auto it = record.find(key); it != record.end()) parts[key] = *it;
    // One key with a null value is enough to show that the colour map is not empty, without
    // carrying the colours.
    if (const auto it = record.find("controls"); it != record.end() && it->is_object() && !it->empty())
        parts["controls"] = {{it->begin().key(), nullptr}};
    if (const auto it = record.find("profile"); it != record.end() && it->is_object()) {
        // The profile object is made even when none of the three settings is present. A setting
        // that is present is kept as a null: its existence survives, its value does not.
        json& profile = parts["profile"] = json::object();
        for (const char* key : {"controller_mode", "lighting_policy", "default_fx"})
            if (it->contains(key)) profile[key] = nullptr;
    }
    return parts;
}

// Unlike listed_record_parts, which keeps one place for each column, this must name every
// candidate place, since which one wins is known only once the record is read.
const JsonParts& listed_record_fields() {
    static const JsonParts fields = [] {
        using B = JsonParts::Build;
        JsonParts parts;
        // Finds the member or adds it, so the seven columns that read "catalog_override" share one
        // member with seven parts. A member that exists keeps the build it was first given.
        const auto member = [](std::vector<JsonParts::Member>& in, const std::string& key, B build) -> JsonParts::Member& {
            for (JsonParts::Member& m : in)
                if (m.key == key) return m;
            return in.emplace_back(JsonParts::Member{key, build, {}});
        };
        for (const Places& places : column_places())
            for (const Place& place : places) {
                if (!place.object) member(parts.members, place.key, B::whole);
                else member(member(parts.members, place.object, B::parts).members, place.key, B::whole);
            }
        for (const char* key : {"full_name", "vendor"}) member(parts.members, key, B::whole);
        member(parts.members, "controls", B::first_key);
        // The reference points into parts.members, and adding another member there could move the
        // elements. Only profile.members may grow while it is in use.
        JsonParts::Member& profile = member(parts.members, "profile", B::parts);
        for (const char* key : {"controller_mode", "lighting_policy", "default_fx"}) member(profile.members, key, B::whole);
        return parts;
    }();
    return fields;
}

// ---------------------------------------------------------------- catalogue

void _upsert_catalog_row(AppState& state) {
    // Replaces the whole list, not a single row, so row positions taken earlier no longer hold.
    state.games.rows.assign(_load_game_catalog(state.games.db(), state.deck.external_game_files,
                                               _external_game_files_cfg(state.settings.values)));
}

// Works in three steps: find each game's row, find its record, then replace the rows. Every return
// of false comes before the first replacement, which is what leaves the list untouched on failure.
bool _update_catalog_rows(AppState& state, const std::vector<std::string>& keys, std::vector<std::size_t>* updated) {
    if (keys.empty()) return false;
    const GameRecords& db = state.games.db();
    const ExternalGameFilesCfg cfg = _external_game_files_cfg(state.settings.values);
    const bool with_external = cfg.enabled && cfg.include_in_library;
    const json& titles = object_member(state.deck.external_game_files, "titles");
    const std::vector<CatalogRow>& rows = state.games.rows.rows();
    // One written game: its key, the position of its row, and its record, null until the database
    // walk meets it.
    struct Wanted {
        std::string rom;
        std::size_t at = 0;
        const json* found = nullptr;
    };
    std::vector<Wanted> wanted;
    for (const std::string& key : keys) {
        std::string rom = lower_trim(key);
        if (rom.empty()) return false;
        // The rows are in the order of their ROM keys.
        const auto row = std::lower_bound(rows.begin(), rows.end(), rom,
                                          [](const CatalogRow& r, const std::string& k) { return r.cells[0] < k; });
        if (row == rows.end() || row->cells[0] != rom) return false;  // a new game
        wanted.push_back({std::move(rom), static_cast<std::size_t>(row - rows.begin())});
    }
    // The first database key giving each game, as a whole rebuild finds it,
    // in one walk of the database.
    std::size_t missing = wanted.size();
    for (auto it = db.begin(); it != db.end() && missing > 0; ++it) {
        // The loop goes on after a match because `keys` may name one game twice: "PacMan" and
        // "pacman" give two entries, and each must find the record or `missing` never reaches
        // zero.
        for (Wanted& w : wanted) {
            // The test of `found` keeps the first matching key, the same choice emplace makes in
            // _load_game_catalog.
            if (!w.found && gives_rom(it.key(), w.rom)) {
                w.found = &it.listed();
                --missing;
            }
        }
    }
    if (missing > 0) return false;  // a game removed, or left to the external files
    for (const Wanted& w : wanted) state.games.rows.replace(w.at, catalog_row(w.rom, w.found, titles, with_external));
    // Positions are appended without clearing `updated`, and a game named twice is listed twice.
    if (updated)
        for (const Wanted& w : wanted) updated->push_back(w.at);
    return true;
}

std::vector<std::string> filtered_titles(const GameList& rows, const std::string& search) {
    const std::string needle = lower_trim(search);
    std::vector<std::pair<std::string, std::string>> keyed;  // lower-cased title, title
    for (const CatalogRow& row : rows.rows()) {
        const std::string& title = row.get(GameList::title_key());
        if (title.empty()) continue;
        std::string lower = to_lower(title);
        // An empty search lets every title through.
        if (!needle.empty() && lower.find(needle) == std::string::npos) continue;
        keyed.emplace_back(std::move(lower), title);
    }
    // Titles that differ only in case compare equal here; the stable sort keeps them in row order,
    // so the result does not vary between calls.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.push_back(std::move(k.second));
    return out;
}

// ---------------------------------------------------------------- shown texts

bool record_override_enabled(const json& record) {
    // Something that is not an object counts as on too. A flag that is present need not be a
    // boolean: json_truthy decides.
    if (!record.is_object() || !record.contains("override_enabled")) return true;
    return json_truthy(record.at("override_enabled"));
}

std::string CatalogFields::platform_rec() const {
    std::string joined = platforms + " / " + rec_platform;
    // Stripping slashes along with blanks removes the separator when one side is empty: "Arcade"
    // and "" join to "Arcade / " and give "Arcade", and two empty texts give "". A slash inside
    // the text stays.
    const auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/'; };
    size_t b = 0, e = joined.size();
    while (b < e && edge(joined[b])) ++b;
    while (e > b && edge(joined[e - 1])) --e;
    return joined.substr(b, e - b);
}

CatalogFields catalog_fields_for(const json& record, const CatalogRow& row, bool override_on) {
    const json& over_map = object_member(record, "catalog_override");
    // The fallback is for the map as a whole, not for each field: once "catalog_override" holds
    // anything, "catalog" is not read here, even for fields the override lacks.
    const json& over = !over_map.empty() ? over_map : object_member(record, "catalog");
    const json& base = object_member(record, "catalog_base");
    const auto field = [&](const char* key, const char* column) {
        std::string value = trimmed_text(base, key);
        if (value.empty()) value = row.get(column);
        if (override_on) {
            std::string o = trimmed_text(over, key);
            // An empty override text does not blank the field; the base or row text stays.
            if (!o.empty()) value = std::move(o);
        }
        return value;
    };
    CatalogFields f;
    // The second name must be spelled as in CATALOG_HEADERS, because CatalogRow::get answers an
    // unknown header with an empty text. Note "genre" in the record against "Genres" in the row.
    f.title = field("title", "Game Name");
    f.developer = field("developer", "Developer");
    f.year = field("year", "Year");
    f.genre = field("genre", "Genres");
    f.platforms = field("platforms", "Platforms");
    f.rec_platform = field("rec_platform", "Recommended Platform");
    f.rank = field("rank", "Rank");
    return f;
}

std::vector<std::string> event_summary_items(const json& record, const std::string& fx_on_start,
                                             const std::string& fx_on_end, const std::string& default_fx) {
    json events = event_map_of(record);
    const std::pair<const char*, const std::string*> stand_ins[] = {
        {"GAME_START", &fx_on_start}, {"GAME_QUIT", &fx_on_end}, {"DEFAULT", &default_fx}};
    // An event the map already has keeps its own entry, whatever the profile says.
    for (const auto& [event, anim] : stand_ins)
        if (!anim->empty() && !events.contains(event)) events[event] = *anim;
    return _format_event_summary_items(events);
}

json initial_game_detail_vars() {
    json vars = json::object();
    for (const char* key : GAME_DETAIL_KEYS) vars[key] = EMPTY_DETAIL;
    vars["profile_status"] = "NONE";
    return vars;
}

namespace {

// Where announced colours came from, without reading the database again:
// the record's own colours unless external ones are preferred and exist.
std::string colours_source_of(const AppState& state, const std::string& rom, const json& record, const json& controls) {
    if (!controls.is_object() || controls.empty()) return SOURCE_DEFAULTS;
    // Colours that differ from the record's own cannot have come from it. Equal ones do not settle
    // the matter, as the external files may hold the same colours, so the preference is checked
    // next.
    if (object_member(record, "controls") != controls) return SOURCE_EXTERNAL;
    if (_external_game_files_cfg(state.settings.values).prefer_external && _external_controls_for_rom(state, rom))
        return SOURCE_EXTERNAL;
    return SOURCE_DATABASE;
}

// Needs rom, db_key, record and colors_source set in `s` beforehand; it fills in the modulation,
// the controller mode and the detail texts.
void describe_details(const AppState& state, const CatalogRow& row, GameSelection& s) {
    s.modulation = object_member(s.record, "modulation");

    const bool override_on = record_override_enabled(s.record);
    const CatalogFields f = catalog_fields_for(s.record, row, override_on);
    const json& profile = object_member(s.record, "profile");

    json vars = json::object();
    const auto show = [&](const char* key, const std::string& value) { vars[key] = value.empty() ? EMPTY_DETAIL : value; };
    show("catalog_title", f.title);
    show("catalog_developer", f.developer);
    show("catalog_year", f.year);
    show("catalog_genre", f.genre);
    show("catalog_platform", f.platform_rec());
    show("catalog_rank", f.rank);
    show("profile_rom", s.selection_key());
    show("profile_colors", s.colors_source);
    if (override_on) {
        show("profile_controller", trimmed_text(profile, "controller_mode"));
        show("profile_policy", trimmed_text(profile, "lighting_policy"));
        show("profile_default_fx", trimmed_text(profile, "default_fx"));
        std::vector<std::string> items = event_summary_items(
            s.record, trimmed_text(profile, "fx_on_start"), trimmed_text(profile, "fx_on_end"), trimmed_text(profile, "default_fx"));
        // Sorted as finished texts, so the line does not depend on the order of the events in the
        // map.
        std::sort(items.begin(), items.end());
        show("profile_events", join(items, ", "));
        s.controller_mode = trimmed_text(profile, "controller_mode");
        if (s.controller_mode.empty()) s.controller_mode = "UNKNOWN";
    } else {
        // With the override off the profile's settings are shown as unset, while the ROM key and
        // the colours' source above are still shown.
        for (const char* key : {"profile_controller", "profile_policy", "profile_default_fx", "profile_events"})
            show(key, {});
        s.controller_mode = "UNKNOWN";
    }
    // A database key decides the status before the external files are asked, so "EXTERNAL" appears
    // only for a game without a record.
    std::string status = "NONE";
    // An empty record is a record all the same.
    if (!s.db_key.empty()) status = override_on ? "OVERRIDE" : "OVERRIDE (OFF)";
    else if (_external_controls_for_rom(state, s.rom)) status = "EXTERNAL";
    vars["profile_status"] = status;

    // In panel order.
    s.detail_vars = json::object();
    // Each key must have been set above, in both branches of the override: operator[] would put a
    // null in the panel for one that was not.
    for (const char* key : GAME_DETAIL_KEYS) s.detail_vars[key] = vars[key];
}

}  // namespace

GameSelection describe_game_selection(const AppState& state, const CatalogRow& row) {
    GameSelection s;
    s.rom = _row_rom_key(row);
    // The key found here may differ in case from the row's, and it becomes the selection key.
    std::tie(s.record, s.db_key) = _db_entry(state.games.db(), s.rom);
    std::tie(s.controls, s.colors_source) = _effective_controls_for_rom(state, s.rom);
    describe_details(state, row, s);
    return s;
}

GameSelection describe_game_selection(const AppState& state, const CatalogRow& row, const std::string& key,
                                      const json& record, const json& controls) {
    GameSelection s;
    s.rom = _row_rom_key(row);
    // A null record leaves the record empty and db_key "", even when `key` is given, so the
    // selection falls back to the row's key.
    if (record.is_object()) {
        s.record = record;
        s.db_key = key;
    }
    s.controls = controls.is_object() ? controls : json::object();
    s.colors_source = colours_source_of(state, s.rom, s.record, s.controls);
    describe_details(state, row, s);
    return s;
}

}  // namespace vx::app
