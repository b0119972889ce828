// The Asset Manager page of the FX EDITOR tab: one list of the FX library's
// effects, the animation library's animations and the saved button maps,
// with load, preview, import, export and delete; and the BUTTON MAP LOADER,
// which puts a saved map or the current deck colours into the deck state and
// the grid without sending anything to the service.
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "FxEditorTab.hpp"
#include "animation_save.hpp"
#include "fx_library_records.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "vx/keymap.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace fs = std::filesystem;

namespace {

const std::vector<FileFilter> JSON_FILTER = {{"JSON", "*.json"}};

std::string text_of(const json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The file name part of a written name, made as map files are named.
std::string clean_file_name(const std::string& name, const std::string& fallback) {
    std::string kept;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') kept.push_back(c);
    kept = trim(kept);
    return (kept.empty() ? fallback : kept) + ".json";
}

// Whether `file` lies inside `folder` (both resolved).
bool inside(const fs::path& folder, const fs::path& file) {
    if (folder.empty()) return false;
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    const fs::path rel = f.lexically_relative(d);
    return !rel.empty() && rel.begin()->string() != ".." && rel != ".";
}

}  // namespace

// ---------------------------------------------------------------- list

void FxEditorTab::build_library_views() {
    _fx_editor_refresh_profile_choices();
    _fx_library_refresh();
    _fx_library_bind_hover();
    // The window's FX data refresh and a changed library refill the list:
    // once for each change of what it shows, and while its page is hidden
    // only when it is shown again. Tied to the tab itself, so they end with
    // it even while the frame stays.
    // Watched on the tab's frame, which the window's notebook shows and hides.
    QWidget* shown = fx_editor_window ? fx_editor_window.data() : control("lib_list");
    if (shown) assets_when_shown_ = new WhenShown(shown, [this] { refresh_assets(false); });
    const auto changed = [this] { guarded("FX assets refresh", [&] { request_assets_refresh(); }); };
    QObject* frame = &library_views_context_;
    QObject::connect(&host_.events(), &AppEvents::fx_data_views_changed, frame, changed);
    QObject::connect(&host_.events(), &AppEvents::libraries_changed, frame, [changed](const std::string&) { changed(); });
}

void FxEditorTab::_fx_assets_refresh() { refresh_assets(true); }

void FxEditorTab::request_assets_refresh() {
    if (assets_when_shown_) assets_when_shown_->request();
    else refresh_assets(false);
}

void FxEditorTab::refresh_assets(bool force) {
    auto* list = dynamic_cast<QListWidget*>(control("lib_list"));
    ReferenceLibraries* libs = host_.libraries();
    fx::AssetSources src;
    if (state_.effects.fx_library) src.fx_db = &state_.effects.fx_library->_db;
    if (libs) {
        src.animation_library = &libs->animation_library;
        src.keymap_library = &libs->keymap_library;
        src.workstation_library = &libs->workstation_library;
        src.map_names = libs->_workstation_button_map_choices();
        src.map_controls = [libs](const std::string& name) { return libs->_workstation_button_map_controls(name); };
    }
    fx::AssetEntries built =
        fx::_fx_assets_entries(src, core_.model.text("lib_filter_var", "all"), core_.model.text("lib_search_var", ""));
    fx_library_cache_ = std::move(built.fx_in_list_order);
    // The same rows keep the operator's place in the list as it is.
    if (!force && list && built.entries == asset_entries_ && list->count() == static_cast<int>(asset_entries_.size()))
        return;
    asset_entries_ = std::move(built.entries);
    if (!list) return;
    ++asset_list_fills_;
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& e : asset_entries_) list->addItem(QString::fromStdString(fx::asset_row_text(e)));
    const auto row = fx::asset_row_to_select(asset_entries_, selected_asset_key_);
    if (!row) {
        selected_asset_ = nullptr;
        selected_asset_key_.clear();
        return;
    }
    list->setCurrentRow(static_cast<int>(*row));
    list->scrollToItem(list->item(static_cast<int>(*row)));
    selected_asset_ = asset_entries_[*row];
    selected_asset_key_ = fx::_fx_assets_item_key(selected_asset_);
}

json FxEditorTab::with_record(json entry) const {
    if (!entry.is_object() || text_of(entry, "kind") != "effect") return entry;
    const json* db = state_.effects.fx_library ? &state_.effects.fx_library->_db : nullptr;
    const json* rec = fx::fx_record_at(db, text_of(entry, "fx_key"));
    entry["fx"] = rec ? *rec : json();
    return entry;
}

json FxEditorTab::_fx_assets_item_from_index(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= asset_entries_.size()) return nullptr;
    return with_record(asset_entries_[static_cast<std::size_t>(row)]);
}

void FxEditorTab::_fx_assets_select() {
    auto* list = dynamic_cast<QListWidget*>(control("lib_list"));
    if (!list) return;
    const json entry = _fx_assets_item_from_index(list->currentRow());
    if (entry.is_null()) return;
    selected_asset_ = asset_entries_[static_cast<std::size_t>(list->currentRow())];
    selected_asset_key_ = fx::_fx_assets_item_key(entry);
    if (entry["kind"] == "effect") selected_fx = entry["fx"];
}

json FxEditorTab::_fx_assets_selected_entry() {
    auto* list = dynamic_cast<QListWidget*>(control("lib_list"));
    if (list && !list->selectedItems().empty()) {
        const json entry = _fx_assets_item_from_index(list->currentRow());
        if (!entry.is_null()) {
            selected_asset_ = asset_entries_[static_cast<std::size_t>(list->currentRow())];
            selected_asset_key_ = fx::_fx_assets_item_key(entry);
            return entry;
        }
    }
    return with_record(selected_asset_);
}

// ---------------------------------------------------------------- load, preview

json FxEditorTab::selected_asset_or_ask() {
    json entry = _fx_assets_selected_entry();
    if (entry.is_null()) host_.dialogs().information("Assets", "Select an asset first.");
    return entry;
}

void FxEditorTab::_fx_assets_load_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    const std::string kind = text_of(entry, "kind"), name = text_of(entry, "name");
    if (kind == "effect") {
        selected_fx = entry["fx"];
        _fx_editor_load_selected_fx();
    } else if (kind == "animation") {
        if (composer_hooks.select_animation) composer_hooks.select_animation(name);
        else {
            selected_animation_name = name;
            core_.model.set("anim_name_var", name);
            _fx_editor_draw_timeline();
        }
        core_.model.set("composer_status_var", "Loaded animation '" + name + "'.");
    } else {
        core_.model.set("profile_source_var", "Map");
        core_.model.set("profile_value_var", name);
        _fx_editor_load_profile_to_editor();
    }
}

void FxEditorTab::_fx_assets_preview_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    _fx_editor_stop_preview(false);
    const std::string kind = text_of(entry, "kind");
    if (kind == "effect") {
        selected_fx = entry["fx"];
        _fx_editor_preview_selected_fx();
    } else if (kind == "animation") {
        if (composer_hooks.preview_animation) composer_hooks.preview_animation(text_of(entry, "name"));
    } else {
        _fx_assets_load_selected();
    }
}

// ---------------------------------------------------------------- import

void FxEditorTab::_fx_assets_import() {
    const std::string filter = to_lower(trim(core_.model.text("lib_filter_var", "all")));
    std::string kind;
    if (filter == "effects" || filter == "audio" || filter == "presets") kind = "effect";
    else if (filter == "animations") kind = "animation";
    else if (filter == "button_maps") kind = "button_map";
    else {
        const auto answer =
            host_.dialogs().ask_text("Import Asset", "Type to import: effect, animation, button_map", "effect");
        if (!answer) return;
        const std::string a = to_lower(trim(*answer));
        if (a == "effect" || a == "effects" || a == "fx") kind = "effect";
        else if (a == "animation" || a == "animations" || a == "anim") kind = "animation";
        else if (a == "button_map" || a == "button map" || a == "button_maps" || a == "map" || a == "maps")
            kind = "button_map";
        else return;
    }
    if (kind == "effect") _fx_library_import();
    else if (kind == "animation") _fx_assets_import_animation();
    else _fx_assets_import_button_map();
}

void FxEditorTab::_fx_assets_import_animation() {
    ReferenceLibraries* libs = host_.libraries();
    if (!libs) return;
    const auto picked = host_.dialogs().open_file("Import Animation", JSON_FILTER);
    if (!picked) return;
    const JsonLoad loaded = _safe_load_json(*picked);
    if (!loaded.ok) {
        host_.dialogs().error("Import Animation", "Could not read file:\n" + loaded.error);
        return;
    }
    auto [name, record] = fx::animation_from_file(loaded.value, fs::path(*picked).stem().string());
    json& library = libs->animation_library;
    if (!library.is_object()) library = json::object();
    if (library.contains(name) &&
        !host_.dialogs().ask_yes_no("Import Animation", "Animation '" + name + "' exists. Overwrite?"))
        return;
    library[name] = record;
    save_animations(host_, alive(), "Import Animation", "Could not write file:\n");
    if (composer_hooks.refresh_lists) composer_hooks.refresh_lists();
    _fx_assets_refresh();
    selected_asset_key_ = fx::_fx_assets_item_key({{"kind", "animation"}, {"name", name}});
    _fx_assets_refresh();
}

void FxEditorTab::_fx_assets_import_button_map() {
    const auto picked = host_.dialogs().open_file("Import Button Map", JSON_FILTER);
    if (!picked) return;
    const JsonLoad loaded = _safe_load_json(*picked);
    if (!loaded.ok) {
        host_.dialogs().error("Import Button Map", "Could not read file:\n" + loaded.error);
        return;
    }
    if (!loaded.value.is_object()) {
        host_.dialogs().error("Import Button Map", "Invalid file format.");
        return;
    }
    const json controls = ReferenceLibraries::_normalize_controls_payload(loaded.value);
    if (!controls.is_object() || controls.empty()) {
        host_.dialogs().error("Import Button Map", "No button control data found.");
        return;
    }
    std::string name = trim(text_of(loaded.value, "name"));
    if (name.empty()) name = fs::path(*picked).stem().string();
    const fs::path folder = !state_.paths.workstation_buttonmap_dir.empty() ? state_.paths.workstation_buttonmap_dir
                                                                             : state_.paths.keymap_dir;
    const std::string file_name = keymap_file_name(name);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto target = fx::is_reserved_device_name(file_name) ? std::nullopt : keymap_path_in(folder, file_name);
    if (!target) {
        host_.dialogs().error("Import Button Map", "Cannot use '" + name + "' as a map file name.");
        return;
    }
    if (fs::exists(*target, ec) &&
        !host_.dialogs().ask_yes_no("Import Button Map", "Map exists:\n" + target->string() + "\n\nOverwrite?"))
        return;
    // Another program may be writing that map: the write waits for it off
    // the window.
    SaveJob save;
    save.file = *target;
    save.write = [file = *target, doc = json{{"name", name}, {"controls", controls}, {"saved_at", now_seconds()}}] {
        write_json_file(file, doc, 2);
        return std::string();
    };
    save.waiting = [this, life = alive()](const fs::path& held) {
        if (!life.expired()) host_.dialogs().information("Saving", save_waiting_text(held));
    };
    save.done = [this, life = alive(), name](const SaveOutcome& how) {
        if (life.expired()) return;
        if (!how.saved) {
            host_.dialogs().error("Import Button Map", "Could not write file:\n" + how.error +
                                                           "\nThe map was not imported; import it again.");
            return;
        }
        if (ReferenceLibraries* libs = host_.libraries()) libs->_refresh_keymap_library();
        _fx_assets_refresh();
        selected_asset_key_ = fx::_fx_assets_item_key({{"kind", "button_map"}, {"name", name}});
        _fx_assets_refresh();
    };
    run_save(state_.saves.get(), std::move(save));
}

// ---------------------------------------------------------------- export, delete

void FxEditorTab::_fx_assets_export_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    const std::string kind = text_of(entry, "kind"), name = text_of(entry, "name");
    if (kind == "effect") {
        selected_fx = entry["fx"];
        _fx_library_export();
        return;
    }
    json doc;
    std::string title, what;
    if (kind == "animation") {
        title = "Export Animation", what = "animation";
        doc = entry.contains("animation") && entry["animation"].is_object() ? entry["animation"] : json::object();
        doc.erase("name");
        doc["name"] = name;
    } else {
        title = "Export Button Map", what = "button map";
        json controls = entry.contains("controls") ? entry["controls"] : json();
        if ((!controls.is_object() || controls.empty()) && host_.libraries())
            controls = host_.libraries()->_workstation_button_map_controls(name);
        doc = {{"name", name}, {"controls", controls}, {"saved_at", now_seconds()}};
    }
    const auto path =
        host_.dialogs().save_file(title, JSON_FILTER, clean_file_name(name, kind == "animation" ? "Animation" : "ButtonMap"));
    if (!path) return;
    try {
        // A file at a place the operator picked: no lock file beside it.
        write_json_file(*path, doc, 2, Sharing::unshared);
    } catch (const std::exception& e) {
        host_.dialogs().error(title, std::string("Could not write file:\n") + e.what());
        return;
    }
    host_.dialogs().information("Exported", "Exported " + what + " to:\n" + *path);
}

void FxEditorTab::_fx_assets_delete_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    const std::string kind = text_of(entry, "kind"), name = text_of(entry, "name");
    ReferenceLibraries* libs = host_.libraries();
    if (kind == "effect") {
        selected_fx = entry["fx"];
        _fx_library_delete();
        _fx_assets_refresh();
        return;
    }
    if (kind == "animation") {
        if (!libs || !libs->animation_library.is_object() || !libs->animation_library.contains(name)) return;
        if (!host_.dialogs().ask_yes_no("Delete Animation", "Delete animation '" + name + "'?")) return;
        libs->animation_library.erase(name);
        if (selected_animation_name == name) selected_animation_name.clear();
        save_animations(host_, alive(), "Delete Animation", "Could not write file:\n");
        if (composer_hooks.refresh_lists) composer_hooks.refresh_lists();
        _fx_assets_refresh();
        return;
    }
    // Only map files of the two map folders go; LED profiles and index
    // entries stay where they are.
    const fs::path path = text_of(entry, "path");
    const bool ours = inside(state_.paths.workstation_buttonmap_dir, path) || inside(state_.paths.keymap_dir, path);
    if (text_of(entry, "source") != "keymap" || !ours) {
        host_.dialogs().information("Delete Button Map", "Only keymap files can be deleted here.");
        return;
    }
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        host_.dialogs().information("Delete Button Map", "Map file was not found on disk.");
        return;
    }
    if (!host_.dialogs().ask_yes_no("Delete Button Map", "Delete map '" + name + "'?\n\n" + path.string())) return;
    if (!fs::remove(path, ec) || ec) {
        host_.dialogs().error("Delete Button Map", "Could not delete map:\n" + (ec ? ec.message() : std::string("not removed")));
        return;
    }
    if (libs) libs->_refresh_keymap_library();
    _fx_assets_refresh();
    core_.model.set("composer_status_var", "Deleted button map '" + name + "'.");
}

// ---------------------------------------------------------------- button map loader

void FxEditorTab::_fx_editor_refresh_profile_choices() {
    std::vector<std::string> choices;
    if (core_.model.text("profile_source_var", "Map") == "Current Deck") choices = {"Current Deck"};
    else if (ReferenceLibraries* libs = host_.libraries()) {
        libs->_refresh_keymap_library();
        choices = libs->_workstation_button_map_choices();
    }
    for (const char* key : {"profile_value_combo", "composer_profile_value_combo"})
        if (auto* box = dynamic_cast<QComboBox*>(control(key))) {
            const QSignalBlocker block(box);
            box->clear();
            for (const auto& c : choices) box->addItem(QString::fromStdString(c));
        }
    const std::string current = core_.model.text("profile_value_var", "");
    if (current.empty() || std::find(choices.begin(), choices.end(), current) == choices.end())
        core_.model.set("profile_value_var", choices.empty() ? std::string() : choices.front());
    else
        core_.model.set("profile_value_var", current);  // the refilled boxes show it again
}

void FxEditorTab::_fx_editor_load_profile_to_editor() {
    if (core_.model.text("profile_source_var", "Map") == "Current Deck") {
        _fx_editor_sync_grid_button_colors();
        _fx_editor_draw_preview();
        core_.model.set("composer_status_var", "Loaded Current Deck colors into FX Editor.");
        return;
    }
    const std::string selected = trim(core_.model.text("profile_value_var", ""));
    if (selected.empty()) {
        host_.dialogs().information("Load Map", "Select a map first.");
        return;
    }
    ReferenceLibraries* libs = host_.libraries();
    json controls = json::object();
    if (libs) {
        libs->_refresh_keymap_library();
        controls = libs->_workstation_button_map_controls(selected);
    }
    if (!controls.is_object() || controls.empty()) {
        host_.dialogs().information("Load Map", "Map '" + selected + "' has no saved controls.");
        return;
    }
    // Into the deck state only: nothing goes to the service here.
    _load_controls_into_vexilon_preview(host_, controls, false, nullptr);
    _fx_editor_sync_grid_button_colors();
    _fx_editor_draw_preview();
    core_.model.set("composer_status_var", "Loaded map '" + selected + "' into FX Editor.");
}

}  // namespace vx::app
