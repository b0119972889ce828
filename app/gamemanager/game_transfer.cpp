/*
 * Moves one game's record between the database and a JSON file, and puts a stored game on the
 * deck. Export joins the catalogue row, the record and its library effect into one object before
 * it asks for a path. Import checks the whole file first, then links its effect to the FX library,
 * then turns the file into a record change. When the effect is new, the library write goes first
 * and the record write starts from its success callback. Applying a game reads its record, sends
 * colours and animation to the host's services and leaves the result in the shared status text.
 */
#include "game_transfer.hpp"

#include <filesystem>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "FXLibrary.hpp"
#include "TabHost.hpp"
#include "fx_library_save.hpp"
#include "game_db_save.hpp"
#include "game_library.hpp"
#include "gm_editor.hpp"
#include "guarded.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// A field that is missing or of the wrong type becomes {}, so callers can use the result as an
// object without a check of their own.
json object_or_empty(const json& v) { return v.is_object() ? v : json::object(); }

const std::vector<FileFilter>& json_filter() {
    static const std::vector<FileFilter> f = {{"JSON", "*.json"}};
    return f;
}

}  // namespace

json build_game_export(const CatalogRow& row, const json& record, FXLibrary* library) {
    const std::string fx_id = trimmed_text(record, "fx_id");
    // Without an id, a library or a match the effect stays null; fx_name is then "" and fx_effect
    // {}, while fx_id is still exported as the record has it.
    const json* effect = (!fx_id.empty() && library) ? library->get_fx_by_id(fx_id) : nullptr;
    const json& speed = member_or_null(record, "speed");
    json out = json::object();
    out["rom_key"] = _row_rom_key(row);
    out["catalog"] = row.to_json();
    out["profile"] = object_or_empty(member_or_null(record, "profile"));
    out["controls"] = object_or_empty(member_or_null(record, "controls"));
    out["modulation"] = object_or_empty(member_or_null(record, "modulation"));
    out["fx"] = object_or_empty(member_or_null(record, "fx"));
    out["speed"] = speed.is_number() ? speed : json(1.0);
    out["fx_id"] = fx_id;
    out["fx_name"] = effect ? trimmed_text(*effect, "name") : std::string();
    out["fx_effect"] = effect && effect->is_object() ? *effect : json::object();
    out["override_enabled"] = record_override_enabled(record);
    out["catalog_override"] = object_or_empty(member_or_null(record, "catalog_override"));
    return out;
}

// An empty name passes, since the loop finds nothing to refuse. "Neo Map #2!" passes too, while
// "maps/neo" and "C:neo" do not.
bool is_plain_button_map_name(const std::string& name) {
    if (name == "." || name == "..") return false;
    for (const char c : name) {
        // Plain char may be signed: a UTF-8 byte such as 0xC3 would then be negative, count as
        // below 0x20 and get every accented name refused.
        const auto u = static_cast<unsigned char>(c);
        // Separators, drive and stream colons, control characters.
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

GameImportCheck check_game_import(const json& file) {
    if (!file.is_object()) return {{}, "Invalid game file format."};
    // A file without a profile or events skips the loop and may still be imported.
    const json& events = member_or_null(member_or_null(file, "profile"), "events");
    if (events.is_object()) {
        for (const auto& [event, binding] : events.items()) {
            // A binding that is not an object or has no button_map names no map here and passes;
            // one bad name among the others refuses the whole file.
            if (!binding.is_object() || !binding.contains("button_map")) continue;
            const json& bmap = binding.at("button_map");
            if (!bmap.is_string() || !is_plain_button_map_name(bmap.get<std::string>()))
                return {{}, "Invalid game file format."};
        }
    }
    // The dispatcher looks a game up by its exact lower-case key.
    std::string key = to_lower(trimmed_text(file, "rom_key"));
    // Without a rom_key the key is derived from the catalogue title; only when that gives nothing
    // either is the file refused.
    if (key.empty()) key = _rom_key_from_title(trimmed_text(member_or_null(file, "catalog"), "title"));
    if (key.empty()) return {{}, "Missing rom_key/title in game file."};
    return {key, {}};
}

// A field the file holds in the right type replaces the record's; otherwise the default goes in
// marked only_if_absent. A file without speed thus leaves a record's 2.0 alone and gives 1.0 to a
// record that has none.
RecordChange game_import_change(const std::string& key, const json& file, const std::optional<std::string>& fx_id) {
    RecordChange change{key, {}};
    const json::json_pointer root;
    const auto set = [&](const char* name, json value, bool only_if_absent) {
        FieldChange f;
        f.path = root / name;
        f.value = std::move(value);
        f.only_if_absent = only_if_absent;
        change.fields.push_back(std::move(f));
    };
    for (const char* key_name : {"controls", "modulation", "profile", "fx"}) {
        const json& given = member_or_null(file, key_name);
        set(key_name, given.is_object() ? given : json::object(), !given.is_object());
    }
    const json& speed = member_or_null(file, "speed");
    set("speed", speed.is_number() ? speed : json(1.0), !speed.is_number());
    const json& on = member_or_null(file, "override_enabled");
    set("override_enabled", on.is_boolean() ? on : json(true), !on.is_boolean());
    // An empty override is left out of the change, so it cannot wipe the one the record has.
    if (const json& over = member_or_null(file, "catalog_override"); over.is_object() && !over.empty())
        set("catalog_override", over, false);
    if (fx_id) set("fx_id", *fx_id, false);
    // The file's catalogue texts name a game the database did not know, as
    // GAME MANAGER's save names one from its row.
    if (const json& catalog = member_or_null(file, "catalog"); catalog.is_object()) {
        const CatalogRow row = CatalogRow::from_json(catalog);
        set("catalog_base", gm_catalog_base(&row), true);
    }
    return change;
}

json merge_game_import(const json& record, const json& file, const std::optional<std::string>& fx_id) {
    json out = record;
    // The key is left empty because the change is applied straight to this copy.
    apply_change(out, game_import_change({}, file, fx_id));
    return out;
}

ImportFxLink import_fx_link(const json& file, const FXLibrary* library) {
    const json effect = object_or_empty(member_or_null(file, "fx_effect"));
    std::string name = trimmed_text(file, "fx_name");
    if (name.empty()) name = trimmed_text(effect, "name");
    if (!name.empty() && library) {
        // An effect of the same name wins as it stands: the file's settings are not copied over
        // it, and there is nothing to write.
        if (const json* existing = library->get_fx_by_name(name)) return {trimmed_text(*existing, "fx_id"), nullptr};
        json copy = effect;
        // The file's id is blanked; the link takes the id that save_fx_write hands back through
        // `id`.
        copy["fx_id"] = "";
        copy["name"] = name;
        // A small or missing fx_effect still has to become a complete effect, so absent parts are
        // filled in and present ones kept.
        for (const char* part : {"entrance", "main", "exit"})
            if (!copy.contains(part)) copy[part] = json::object();
        if (!copy.contains("audio_path")) copy["audio_path"] = "";
        if (!copy.contains("applied_to")) copy["applied_to"] = json::array();
        if (!copy.contains("meta")) copy["meta"] = json::object();
        ImportFxLink link;
        std::string id;
        // This only prepares the write; the caller has to carry it out. It also fills `id`, so it
        // must come before the move on the next line.
        link.write = std::make_shared<const FXLibrary::RecordWrite>(library->save_fx_write(copy, &id));
        link.fx_id = std::move(id);
        return link;
    }
    // Reached without a name or without a library, so the file's id is taken without looking it
    // up.
    if (std::string id = trimmed_text(file, "fx_id"); !id.empty()) return {std::move(id), nullptr};
    return {};
}

void game_export(TabHost& host, bool list_exists, const std::optional<std::string>& selected_rom) {
    Dialogs& dialogs = host.dialogs();
    if (!list_exists) {
        dialogs.information("Export Game", "Game list is not available.");
        return;
    }
    if (!selected_rom) {
        dialogs.information("Export Game", "Select a game to export.");
        return;
    }
    AppState& state = host.model();
    const CatalogRow* row = state.games.rows.find_by_rom(to_lower(trim(*selected_rom)));
    if (!row) {
        dialogs.information("Export Game", "Catalog entry not found.");
        return;
    }
    const json record = _db_entry(state.games.db(), _row_rom_key(*row)).first;
    // The object is complete before the file dialog opens, so the file holds the game as it was
    // when the export was asked for.
    const json out = build_game_export(*row, record, state.effects.fx_library_now());
    const auto picked = dialogs.save_file("Export Game", json_filter());
    if (!picked || picked->empty()) return;
    std::filesystem::path path(*picked);
    // "sf2" becomes "sf2.json", while a name typed with an extension keeps it.
    if (!path.has_extension()) path += ".json";
    try {
        write_json_file(path, out, 2, Sharing::unshared);
    } catch (...) {
        record_current_failure("EXPORT");
        return;
    }
    dialogs.information("Exported", "Exported to:\n" + path.string());
}

void game_import(TabHost& host, std::weak_ptr<const int> life) {
    Dialogs& dialogs = host.dialogs();
    const auto picked = dialogs.open_file("Import Game", json_filter());
    if (!picked || picked->empty()) return;
    const JsonLoad loaded = _safe_load_json(*picked);
    if (!loaded.ok) {
        dialogs.error("Import Failed", "Could not read file:\n" + loaded.error);
        return;
    }
    const json& file = loaded.value;
    const GameImportCheck check = check_game_import(file);
    if (!check.error.empty()) {
        dialogs.error("Import Failed", check.error);
        return;
    }
    AppState& state = host.model();
    // The effect is linked first: a library that cannot be written ends the
    // import before the record changes.
    ImportFxLink link;
    try {
        link = import_fx_link(file, state.effects.fx_library_now());
    } catch (...) {
        record_current_failure("IMPORT: FX library");
        return;
    }
    // One record per game: a record of the game stored under another case
    // takes the import and moves to the game's key.
    auto write_record = [&host, life, key = check.key, change = game_import_change(check.key, file, link.fx_id)] {
        // The key and the change are captured by value because the write may run after game_import
        // has returned, when the parsed file is gone.
        write_game_change(host, life, change, false, [&host, key](GameCatalogue::ChangeResult&) {
            host.dialogs().information("Imported", "Imported '" + key + "'.");
        });
    };
    if (!link.write) {
        write_record();
        return;
    }
    // The record may name the new effect only once the library holds it, so write_record is called
    // from the success branch alone.
    write_fx_library(
        state, link.write,
        [&host, life](const std::filesystem::path& held) {
            if (!life.expired()) host.dialogs().information("Saving", save_waiting_text(held));
        },
        [&host, life, write_record](const SaveOutcome& how) {
            // A successful save goes on to the record without asking `life`: closing the view
            // silences the boxes here but does not leave the import half done.
            if (how.saved) {
                write_record();
                return;
            }
            if (!life.expired())
                host.dialogs().error("Import Failed", "Could not write the FX library:\n" + how.error +
                                                          "\nNothing was imported; the game and the library are as they were.");
        });
}

std::optional<std::string> apply_game_profile(TabHost& host, const std::string& rom_key, const std::string& event) {
    const std::string key = to_lower(trim(rom_key));
    if (key.empty()) return std::nullopt;
    AppState& state = host.model();
    // `key` is the lower-case key used for the lookups below; `real_key` is the one the record is
    // stored under and serves the status text.
    const auto [record, real_key] = _db_entry(state.games.db(), key);
    const json controls = _effective_controls_for_rom(state, key).first;
    const json modulation = object_or_empty(member_or_null(record, "modulation"));
    _load_controls_into_vexilon_preview(host, controls, true, modulation);
    Q_EMIT host.events().deck_preview_requested(key);

    // The game's flags and speed would go to the per-game FX controls, and
    // that tab's lists would follow; this application builds no such tab.
    std::optional<std::string> fx_record;
    const std::string fx_id = trimmed_text(record, "fx_id");
    // The effect is selected and returned only when the library holds it; a stale id in the record
    // gives nullopt.
    if (!fx_id.empty())
        if (FXLibrary* library = state.effects.fx_library_now(); library && library->get_fx_by_id(fx_id)) {
            fx_record = fx_id;
            state.effects.fx_lib_selected_id = fx_id;
        }

    const json& profile = member_or_null(record, "profile");
    std::string anim;
    // Any other event, the empty one included, leaves `anim` empty, so the colours are loaded but
    // no animation starts.
    if (event == "start") anim = trimmed_text(profile, "fx_on_start");
    else if (event == "end") anim = trimmed_text(profile, "fx_on_end");
    if (!anim.empty()) host.effects().preview_animation(anim);

    // The text is set before the signal, so whoever handles it reads the new status.
    state.service.status_text = "Loaded profile: " + (real_key.empty() ? key : real_key);
    Q_EMIT host.events().service_status_changed();
    return fx_record;
}

}  // namespace vx::app
