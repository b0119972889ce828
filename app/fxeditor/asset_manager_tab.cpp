// The Asset Manager page (asset_manager_page.hpp).
#include "asset_manager_page.hpp"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalBlocker>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "Theme.hpp"
#include "FxEditorTab.hpp"
#include "TabHost.hpp"
#include "button_map_loader.hpp"
#include "composer_page.hpp"
#include "fx_controls.hpp"
#include "fx_library_page.hpp"
#include "fx_quick_test.hpp"
#include "modulation_panel.hpp"
#include "when_shown.hpp"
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

// Reads a field as text without throwing: a non-object, a missing key and null all give "". A
// string comes back without quotes and other values as their JSON text, so a name stored as the
// number 7 reads "7".
std::string text_of(const json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Wall-clock seconds since the Unix epoch, with the fraction kept; used as the saved_at stamp of
// map documents, not to measure durations.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The file name part of a written name, made as map files are named.
std::string clean_file_name(const std::string& name, const std::string& fallback) {
    std::string kept;
    // Letters, digits and spaces stay and all else is dropped: "Red/Blue: 2" gives "RedBlue
    // 2.json", and "///" leaves nothing, so the fallback names the file. The cast matters because
    // isalnum is undefined for a negative char.
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == ' ') kept.push_back(c);
    kept = trim(kept);
    return (kept.empty() ? fallback : kept) + ".json";
}

// Whether `file` lies inside `folder` (both resolved).
bool inside(const fs::path& folder, const fs::path& file) {
    // An unset folder contains nothing, and a path that cannot be resolved counts as outside, so
    // every doubt ends in false.
    if (folder.empty()) return false;
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(file, ec);
    if (ec) return false;
    const fs::path d = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    // The relative path decides: for the folder /maps, /maps/a.json gives "a.json" and is inside,
    // /other/a.json gives "../other/a.json" and is not. "." is the folder itself and is refused,
    // as is the empty result when no relative path exists.
    const fs::path rel = f.lexically_relative(d);
    return !rel.empty() && rel.begin()->string() != ".." && rel != ".";
}

}  // namespace

using namespace fxui;

// selected_fx and the key cache are kept as references, so what this page writes there is what the
// FX library page sees; their owner has to outlive this page.
AssetManagerPage::AssetManagerPage(FxEditorTab& tab, TabHost& host, json& selected_fx,
                                   std::vector<std::string>& fx_library_cache)
    : tab_(tab), host_(host), state_(host.model()), selected_fx(selected_fx), fx_library_cache_(fx_library_cache) {}

// ---------------------------------------------------------------- page

void AssetManagerPage::build(QWidget* page) {
    // Only creates the widgets; rows come later from build_library_views. The search and filter
    // controls are tied to model values, and refresh_assets reads those values from the model
    // rather than from the widgets.
    FxControls& ui = tab_.controls();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* top = new QWidget(page);
    auto* top_row = row_of(top);
    top_row->addWidget(ui.entry(top, "lib_search_var", 0, false, true), 1);
    top_row->addWidget(ui.combo(top, "lib_filter_var", {"all", "effects", "animations", "button_maps", "audio", "presets"}, 10));
    top_row->addWidget(button(top, "REFRESH", Role::neutral, [this] { _fx_assets_refresh(); }));
    layout->addWidget(top);

    auto* actions = new QWidget(page);
    auto* actions_row = row_of(actions);
    actions_row->addWidget(button(actions, "IMPORT", Role::confirm, [this] { _fx_assets_import(); }));
    actions_row->addWidget(button(actions, "EXPORT", Role::neutral, [this] { _fx_assets_export_selected(); }));
    actions_row->addWidget(button(actions, "DELETE", Role::stop, [this] { _fx_assets_delete_selected(); }));
    actions_row->addStretch(1);
    layout->addWidget(actions);

    auto* list = new QListWidget(page);
    // The other methods find the list again through this key and cast it to QListWidget, so both
    // the key and the widget type must stay in step with them.
    ui.remember("lib_list", list);
    host_.theme()._apply_listbox_theme(list, "fx_editor");
    host_.theme()._style_scrollbar(list->verticalScrollBar());
    list_rows(list, 3, 5 * 18 + 6);
    layout->addWidget(list);
    // This signal also fires when code changes the current row, not just on a click, which is why
    // refresh_assets blocks the list's signals while it fills.
    QObject::connect(list, &QListWidget::currentRowChanged, list,
                     [this](int) { guarded("FX assets selection", [&] { _fx_assets_select(); }); });
    // Double click and Return both activate a row.
    QObject::connect(list, &QListWidget::itemActivated, list,
                     [this](QListWidgetItem*) { guarded("FX assets load", [&] { _fx_assets_load_selected(); }); });

    auto* second = new QWidget(page);
    auto* second_row = row_of(second);
    second_row->addWidget(button(second, "LOAD", Role::confirm, [this] { _fx_assets_load_selected(); }));
    second_row->addWidget(button(second, "PREVIEW", Role::preview, [this] { _fx_assets_preview_selected(); }));
    second_row->addWidget(button(second, "STOP", Role::stop, [this] { tab_.quick_test()._fx_editor_stop_preview(); }));
    second_row->addStretch(1);
    layout->addWidget(second);

    auto* bench = panel(page, " BUTTON WORKBENCH ", "TEXT_DIM", 8);
    auto* bench_layout = new QVBoxLayout(bench);
    bench_layout->setContentsMargins(6, 2, 6, 4);
    bench_layout->addWidget(tab_.map_loader().build(bench, "profile_value_combo", false));
    layout->addWidget(bench);
    layout->addStretch(1);
}

// ---------------------------------------------------------------- list

void AssetManagerPage::build_library_views() {
    // Must follow build, because the first fill looks up the list made there. That fill is forced
    // and happens before the change signals are connected.
    tab_.map_loader()._fx_editor_refresh_profile_choices();
    _fx_library_refresh();
    tab_.library()._fx_library_bind_hover();
    // The window's FX data refresh and a changed library refill the list:
    // once for each change of what it shows, and while its page is hidden
    // only when it is shown again. Tied to the tab itself, so they end with
    // it even while the frame stays.
    // Watched on the tab's frame, which the window's notebook shows and hides.
    QWidget* shown = tab_.fx_editor_window ? tab_.fx_editor_window.data() : tab_.control("lib_list");
    // The deferred refresh is not forced, so showing the page with unchanged entries leaves its
    // rows alone. If neither the frame nor the list exists, the pointer stays null and
    // request_assets_refresh works at once instead.
    if (shown) assets_when_shown_ = new WhenShown(shown, [this] { refresh_assets(false); });
    const auto changed = [this] { guarded("FX assets refresh", [&] { request_assets_refresh(); }); };
    QObject* frame = &library_views_context_;
    QObject::connect(&host_.events(), &AppEvents::fx_data_views_changed, frame, changed);
    // The name of the changed library is ignored: a change to any of them rebuilds the entries,
    // and the comparison in refresh_assets decides whether the rows must follow.
    QObject::connect(&host_.events(), &AppEvents::libraries_changed, frame, [changed](const std::string&) { changed(); });
}

// Forced, so the rows are filled again even when the entries are equal, as after an import, a
// delete or a press of REFRESH.
void AssetManagerPage::_fx_assets_refresh() { refresh_assets(true); }

void AssetManagerPage::request_assets_refresh() {
    if (assets_when_shown_) assets_when_shown_->request();
    else refresh_assets(false);
}

void AssetManagerPage::refresh_assets(bool force) {
    auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list"));
    ReferenceLibraries* libs = host_.libraries();
    // Each source is optional: without an FX library or without the reference libraries its
    // pointers are simply left unset, and the entries are built from what remains. A missing list
    // widget does not stop the entries from being rebuilt either.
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
        fx::_fx_assets_entries(src, tab_.model().text("lib_filter_var", "all"), tab_.model().text("lib_search_var", ""));
    // Replaced before the early return below, so the FX library page's keys follow every rebuild,
    // even one that leaves the rows untouched.
    fx_library_cache_ = std::move(built.fx_in_list_order);
    // The same rows keep the operator's place in the list as it is.
    if (!force && list && built.entries == asset_entries_ && list->count() == static_cast<int>(asset_entries_.size()))
        return;
    // Reached when forced, when the entries differ, or when the widget's row count disagrees with
    // them: 12 equal entries beside an empty list still need a fill.
    asset_entries_ = std::move(built.entries);
    if (!list) return;
    ++asset_list_fills_;
    // Without the block, setting the current row would run _fx_assets_select in the middle of the
    // fill and overwrite selected_fx. A refresh thus restores the list's selection but leaves the
    // FX record in focus as it was.
    const QSignalBlocker block(list);
    list->clear();
    for (const auto& e : asset_entries_) list->addItem(QString::fromStdString(fx::asset_row_text(e)));
    // The selection is restored by key, not by row number, since an import can move an asset from
    // row 4 to row 5. When no row is offered the remembered asset is forgotten too, so the next
    // button press asks for a selection.
    const auto row = fx::asset_row_to_select(asset_entries_, selected_asset_key_);
    if (!row) {
        selected_asset_ = nullptr;
        selected_asset_key_.clear();
        return;
    }
    list->setCurrentRow(static_cast<int>(*row));
    list->scrollToItem(list->item(static_cast<int>(*row)));
    // Key and entry are taken again from the row actually chosen, so the two always describe the
    // same asset after a fill.
    selected_asset_ = asset_entries_[*row];
    selected_asset_key_ = fx::_fx_assets_item_key(selected_asset_);
}

json AssetManagerPage::with_record(json entry) const {
    // The record is looked up at each call, so an effect carries what the FX library holds now and
    // not what it held when the list was filled. A record that has gone gives a null "fx"; other
    // kinds, and a null entry, pass through unchanged.
    if (!entry.is_object() || text_of(entry, "kind") != "effect") return entry;
    const json* db = state_.effects.fx_library ? &state_.effects.fx_library->_db : nullptr;
    const json* rec = fx::fx_record_at(db, text_of(entry, "fx_key"));
    entry["fx"] = rec ? *rec : json();
    return entry;
}

json AssetManagerPage::_fx_assets_item_from_index(int row) const {
    // Qt reports -1 when no row is current. The sign is tested before the cast, which would
    // otherwise turn -1 into a huge index.
    if (row < 0 || static_cast<std::size_t>(row) >= asset_entries_.size()) return nullptr;
    return with_record(asset_entries_[static_cast<std::size_t>(row)]);
}

void AssetManagerPage::_fx_assets_select() {
    auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list"));
    if (!list) return;
    const json entry = _fx_assets_item_from_index(list->currentRow());
    if (entry.is_null()) return;
    // The remembered entry is the plain one from the list, without "fx", so that no old copy of a
    // record is kept; the fuller `entry` only supplies the key and selected_fx.
    selected_asset_ = asset_entries_[static_cast<std::size_t>(list->currentRow())];
    selected_asset_key_ = fx::_fx_assets_item_key(entry);
    // `entry` is const, so [] cannot add a missing key: "kind" has to be present, and with_record
    // has put "fx" into every effect. Selecting an animation or a map leaves the last FX record in
    // focus.
    if (entry["kind"] == "effect") selected_fx = entry["fx"];
}

json AssetManagerPage::_fx_assets_selected_entry() {
    auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list"));
    // A current row alone is not enough, as Qt can have a current row that is not selected; the
    // row counts only while something is selected.
    if (list && !list->selectedItems().empty()) {
        const json entry = _fx_assets_item_from_index(list->currentRow());
        if (!entry.is_null()) {
            selected_asset_ = asset_entries_[static_cast<std::size_t>(list->currentRow())];
            selected_asset_key_ = fx::_fx_assets_item_key(entry);
            return entry;
        }
    }
    // With no usable row the last remembered asset is used, with its record read afresh. If there
    // is none, the null passes through and the caller sees it.
    return with_record(selected_asset_);
}

// ---------------------------------------------------------------- load, preview

json AssetManagerPage::selected_asset_or_ask() {
    // Callers must test for null and stop: by then the operator has already been told.
    json entry = _fx_assets_selected_entry();
    if (entry.is_null()) host_.dialogs().information("Assets", "Select an asset first.");
    return entry;
}

void AssetManagerPage::_fx_assets_load_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    const std::string kind = text_of(entry, "kind"), name = text_of(entry, "name");
    if (kind == "effect") {
        // The FX library page's call takes no argument, so the record is handed over through the
        // shared selected_fx, which has to be set first.
        selected_fx = entry["fx"];
        tab_.library()._fx_editor_load_selected_fx();
    } else if (kind == "animation") {
        if (composer_hooks.select_animation) composer_hooks.select_animation(name);
        else {
            tab_.composer().set_selected_animation_name(name);
            tab_.model().set("anim_name_var", name);
            tab_.modulation()._fx_editor_draw_timeline();
        }
        tab_.model().set("composer_status_var", "Loaded animation '" + name + "'.");
    } else {
        // Whatever is neither effect nor animation is handled as a button map. The loader takes no
        // arguments, so source and name are put into the model before it is called.
        tab_.model().set("profile_source_var", "Map");
        tab_.model().set("profile_value_var", name);
        tab_.map_loader()._fx_editor_load_profile_to_editor();
    }
}

void AssetManagerPage::_fx_assets_preview_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    // Comes after the null test, so pressing PREVIEW with nothing selected leaves a running
    // preview alone, and before the branches, so a new one starts from a stopped state.
    tab_.quick_test()._fx_editor_stop_preview(false);
    const std::string kind = text_of(entry, "kind");
    if (kind == "effect") {
        selected_fx = entry["fx"];
        tab_.library()._fx_editor_preview_selected_fx();
    } else if (kind == "animation") {
        if (composer_hooks.preview_animation) composer_hooks.preview_animation(text_of(entry, "name"));
    } else {
        // A button map has no animated preview; PREVIEW loads it into the editor just as LOAD
        // does.
        _fx_assets_load_selected();
    }
}

// ---------------------------------------------------------------- import

void AssetManagerPage::_fx_assets_import() {
    // The list's filter settles the type where it can: "audio" and "presets" both mean an effect.
    // With "all", or any other value, the operator is asked; cancelling or giving an unknown word
    // ends the import without a message.
    const std::string filter = to_lower(trim(tab_.model().text("lib_filter_var", "all")));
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
    if (kind == "effect") tab_.library()._fx_library_import();
    else if (kind == "animation") _fx_assets_import_animation();
    else _fx_assets_import_button_map();
}

void AssetManagerPage::_fx_assets_import_animation() {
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
    // Adding by name needs an object: on an array, [] with a text key would throw. Anything else
    // held here is replaced by an empty object.
    if (!library.is_object()) library = json::object();
    if (library.contains(name) &&
        !host_.dialogs().ask_yes_no("Import Animation", "Animation '" + name + "' exists. Overwrite?"))
        return;
    library[name] = record;
    // The record is already in the library in memory, so the refreshes below show it without
    // waiting for the save, which may still be held up by another program's lock.
    save_animations(host_, tab_.alive(), "Import Animation", "Could not write file:\n");
    if (composer_hooks.refresh_lists) composer_hooks.refresh_lists();
    _fx_assets_refresh();
    // refresh_assets chooses its row from this key, so setting it and filling once more moves the
    // selection to the imported animation.
    selected_asset_key_ = fx::_fx_assets_item_key({{"kind", "animation"}, {"name", name}});
    _fx_assets_refresh();
}

void AssetManagerPage::_fx_assets_import_button_map() {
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
    // The document's own name wins. Without one, or with only blanks, the file's stem is used, so
    // "stage.json" becomes "stage".
    std::string name = trim(text_of(loaded.value, "name"));
    if (name.empty()) name = fs::path(*picked).stem().string();
    const fs::path folder = !state_.paths.workstation_buttonmap_dir.empty() ? state_.paths.workstation_buttonmap_dir
                                                                             : state_.paths.keymap_dir;
    // Only the file name is derived; the document and the list key keep the name as written. A
    // name refused by either check below gets the same message, and nothing is written.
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
    // Holds its own copies of path and document, because it can run after this page has gone and
    // must not reach into it. The stamp is taken here, when the job is made, not when a waiting
    // write finally happens.
    save.write = [file = *target, doc = json{{"name", name}, {"controls", controls}, {"saved_at", now_seconds()}}] {
        write_json_file(file, doc, 2);
        return std::string();
    };
    save.waiting = [this, life = tab_.alive()](const fs::path& held) {
        if (!life.expired()) host_.dialogs().information("Saving", save_waiting_text(held));
    };
    // Can arrive long after the import was asked for, so the lifetime token is tested before
    // `this` is used. The name is copied for the same reason.
    save.done = [this, life = tab_.alive(), name](const SaveOutcome& how) {
        if (life.expired()) return;
        if (!how.saved) {
            host_.dialogs().error("Import Button Map", "Could not write file:\n" + how.error +
                                                           "\nThe map was not imported; import it again.");
            return;
        }
        // The keymap library is refreshed before the list, since the list's map names come from
        // the libraries; the other way round the new map could be absent from its own selection.
        if (ReferenceLibraries* libs = host_.libraries()) libs->_refresh_keymap_library();
        _fx_assets_refresh();
        selected_asset_key_ = fx::_fx_assets_item_key({{"kind", "button_map"}, {"name", name}});
        _fx_assets_refresh();
    };
    run_save(state_.saves.get(), std::move(save));
}

// ---------------------------------------------------------------- export, delete

void AssetManagerPage::_fx_assets_export_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    const std::string kind = text_of(entry, "kind"), name = text_of(entry, "name");
    if (kind == "effect") {
        selected_fx = entry["fx"];
        tab_.library()._fx_library_export();
        return;
    }
    json doc;
    std::string title, what;
    if (kind == "animation") {
        title = "Export Animation", what = "animation";
        // Works on a copy, so the library's record keeps its fields. The exported name is the one
        // in the list: an animation listed as "Pulse" whose record says "old" is written as
        // "Pulse". A missing record exports the name alone.
        doc = entry.contains("animation") && entry["animation"].is_object() ? entry["animation"] : json::object();
        doc.erase("name");
        doc["name"] = name;
    } else {
        title = "Export Button Map", what = "button map";
        json controls = entry.contains("controls") ? entry["controls"] : json();
        // The entry's own controls are preferred, and the libraries are asked only when these are
        // missing or empty. Without libraries the document is written with what the entry had,
        // possibly null.
        if ((!controls.is_object() || controls.empty()) && host_.libraries())
            controls = host_.libraries()->_workstation_button_map_controls(name);
        doc = {{"name", name}, {"controls", controls}, {"saved_at", now_seconds()}};
    }
    // The cleaned name is only a suggestion in the dialog; the path the operator confirms is used
    // as returned.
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

void AssetManagerPage::_fx_assets_delete_selected() {
    const json entry = selected_asset_or_ask();
    if (entry.is_null()) return;
    const std::string kind = text_of(entry, "kind"), name = text_of(entry, "name");
    ReferenceLibraries* libs = host_.libraries();
    if (kind == "effect") {
        // Handed to the FX library page in the same way as load and export. The list is filled
        // again whatever came of it, as this call reports no result.
        selected_fx = entry["fx"];
        tab_.library()._fx_library_delete();
        _fx_assets_refresh();
        return;
    }
    if (kind == "animation") {
        // The list can be older than the library, so the name is looked up again before the
        // question is asked.
        if (!libs || !libs->animation_library.is_object() || !libs->animation_library.contains(name)) return;
        if (!host_.dialogs().ask_yes_no("Delete Animation", "Delete animation '" + name + "'?")) return;
        libs->animation_library.erase(name);
        // Cleared before the composer's lists are refreshed, so they are not rebuilt around the
        // name of an animation that no longer exists.
        if (tab_.composer().selected_animation_name() == name) tab_.composer().set_selected_animation_name("");
        save_animations(host_, tab_.alive(), "Delete Animation", "Could not write file:\n");
        if (composer_hooks.refresh_lists) composer_hooks.refresh_lists();
        _fx_assets_refresh();
        return;
    }
    // Only map files of the two map folders go; LED profiles and index
    // entries stay where they are.
    const fs::path path = text_of(entry, "path");
    // The path is data from the entry, so it is resolved and compared with each folder before
    // anything is removed; a folder that is not set matches no file.
    const bool ours = inside(state_.paths.workstation_buttonmap_dir, path) || inside(state_.paths.keymap_dir, path);
    if (text_of(entry, "source") != "keymap" || !ours) {
        host_.dialogs().information("Delete Button Map", "Only keymap files can be deleted here.");
        return;
    }
    std::error_code ec;
    // The file may have vanished since the list was built, and a directory of that name is not
    // accepted as a map.
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        host_.dialogs().information("Delete Button Map", "Map file was not found on disk.");
        return;
    }
    if (!host_.dialogs().ask_yes_no("Delete Button Map", "Delete map '" + name + "'?\n\n" + path.string())) return;
    // remove returns false without an error when the file was already gone, so both results are
    // tested; that case has no system message and reads "not removed".
    if (!fs::remove(path, ec) || ec) {
        host_.dialogs().error("Delete Button Map", "Could not delete map:\n" + (ec ? ec.message() : std::string("not removed")));
        return;
    }
    // Must precede the list's refresh, which would otherwise take the deleted map's name from the
    // old keymap library.
    if (libs) libs->_refresh_keymap_library();
    _fx_assets_refresh();
    tab_.model().set("composer_status_var", "Deleted button map '" + name + "'.");
}

}  // namespace vx::app
