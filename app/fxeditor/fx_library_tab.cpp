// The FX library's records in the FX EDITOR tab: the start-up entries, loading
// a record into the editor (its look, its buttons, its preset and its sound),
// previewing it, import, export, delete and SAVE TO LIB, and the list
// handlers that no control reaches.
#include "fx_library_page.hpp"

#include <filesystem>
#include <memory>
#include <optional>

#include <QCursor>
#include <QListWidget>
#include <QMenu>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "FxEditorTab.hpp"
#include "fx_library_save.hpp"
#include "MultiColorButton.hpp"
#include "asset_manager_page.hpp"
#include "asset_path.hpp"
#include "fx_library_records.hpp"
#include "fx_quick_test.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "sound_import.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"

namespace vx::app {

namespace fs = std::filesystem;

namespace {

// Works on one record in focus, `selected_fx`, which is loaded into the editor, previewed,
// exported or changed. A change is built as a write job and handed to `fx_library_write`; the
// lists, the focus and the messages of success follow in its callback, after the save has
// succeeded. Loading pushes a record into the editor in a fixed order: preset, editor state,
// buttons, sound, then the preview drawing. Since a save can end after the tab is gone or another
// record was picked, the callbacks check the tab's life first, and those that replace a changed or
// deleted record compare ids.
const std::vector<FileFilter> JSON_FILTER = {{"JSON", "*.json"}};

// A missing key, a null and a record that is no object all read as empty text, which callers treat
// as "not there". Other values come back as their JSON text, so the number 7 gives "7".
std::string text_of(const json& j, const char* key) {
    if (!j.is_object()) return {};
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// An empty state counts as none, which lets the caller try another part of the record. The pointer
// leads into `record` itself and holds only while that is alive and unchanged.
const json* non_empty_state(const json& record, const char* part) {
    if (!record.is_object() || !record.contains(part) || !record[part].is_object()) return nullptr;
    const json& p = record[part];
    auto it = p.find("editor_state");
    return it != p.end() && it->is_object() && !it->empty() ? &*it : nullptr;
}

}  // namespace

namespace {

std::string fx_write_refused_text(const std::string& error) {
    return "Could not write file:\n" + error + "\nNothing was saved; the library is as it was.";
}

// A write ends after the operator may have picked another record: the
// record in focus follows it only while it is still that record.
void follow_in_focus(json& selected, const std::string& fx_id, json now) {
    // A null `now` empties the focus, as after a delete. A focus that is already empty has no id
    // and so does not match a real one.
    if (text_of(selected, "fx_id") == fx_id) selected = std::move(now);
}

}  // namespace

// The grid map is kept by reference, so buttons added to it later are found too; it must outlive
// this page, as must the tab, the host and the core.
FxLibraryPage::FxLibraryPage(FxEditorTab& tab, TabHost& host, fx::FxEditorCore& core,
                             const std::map<std::string, QPointer<MultiColorButton>>& grid_buttons)
    : tab_(tab), host_(host), state_(host.model()), core_(core), grid_buttons_(grid_buttons) {}

// `make` runs before this method returns, so it may capture the caller's locals by reference.
// `saved` may run long after, so it must own what it captures.
void FxLibraryPage::fx_library_write(const std::string& title, const std::function<FXLibrary::RecordWrite()>& make,
                                   std::function<void()> saved) {
    std::shared_ptr<const FXLibrary::RecordWrite> job;
    try {
        // Building the record can throw. Caught here, it is told like a failed write and nothing
        // is queued, so callers need no handling of their own.
        job = std::make_shared<const FXLibrary::RecordWrite>(make());
    } catch (const std::exception& e) {
        host_.dialogs().error(title, fx_write_refused_text(e.what()));
        return;
    }
    // The library takes the records only once the file holds them.
    write_fx_library(
        state_, job,
        [this, life = tab_.alive()](const std::filesystem::path& held) {
            // The life token is checked before `this` is used: once the tab is gone, the host
            // reference must not be reached through it.
            if (!life.expired()) host_.dialogs().information("Saving", save_waiting_text(held));
        },
        [this, life = tab_.alive(), title, saved = std::move(saved)](const SaveOutcome& how) {
            if (life.expired()) return;
            if (!how.saved) {
                host_.dialogs().error(title, fx_write_refused_text(how.error));
                return;
            }
            // The lists are refreshed before `saved` runs, so a message it opens appears over
            // lists that already show the change.
            tab_.assets()._fx_assets_refresh();
            if (saved) saved();
        });
}

// ---------------------------------------------------------------- load, preview

json FxLibraryPage::_fx_library_item_from_index(int row) const {
    // A list without a selection gives row -1. It has to be stopped here, because the cast to an
    // unsigned index below would turn it into a huge number.
    if (row < 0 || !state_.effects.fx_library) return nullptr;
    // The row is looked up with the filter and search text in force now, along with the cached
    // keys, so these must still match what the list shows when the row is taken from it.
    const json* rec = fx::_fx_library_item_from_index(state_.effects.fx_library->_db, fx_library_cache_,
                                                      core_.model.text("lib_filter_var", "all"),
                                                      core_.model.text("lib_search_var", ""), static_cast<std::size_t>(row));
    return rec ? *rec : json();
}

void FxLibraryPage::_fx_editor_load_selected_fx() {
    // A copy, since the upgrade below may rewrite it. The list's current row is asked only when no
    // record is in focus.
    json record = selected_fx;
    if (!record.is_object())
        if (auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list")))
            record = _fx_library_item_from_index(list->currentRow());
    if (!record.is_object()) {
        host_.dialogs().information("No FX Selected", "Select an FX from the library first.");
        return;
    }
    FXLibrary* lib = state_.effects.fx_library_now();
    // The upgrade stands first in the condition, so it also happens without a library; the record
    // then loads in its new form but is not stored.
    if (fx::_upgrade_legacy_fx_to_editor_state(record) && lib) {
        std::string id;
        // The id is filled in while the job is being built, before this call returns, so the next
        // line can read it without waiting for the file. If the building throws, it stays empty
        // and the record keeps the id it had.
        fx_library_write("FX Library", [&] { return lib->save_fx_write(record, &id); }, {});
        if (!id.empty()) record["fx_id"] = id;
    }
    selected_fx = record;

    // A managed preset entry puts its preset on the deck as APPLY FX does;
    // the CONTROLLER CONFIG tab's switches follow the settings' announcement.
    const std::string preset_id = record.contains("meta") ? text_of(record["meta"], "effects_preset_id") : std::string();
    // The preset comes before the editor state, so the record's own state is applied on top of it
    // and not the other way round.
    if (!preset_id.empty() && state_.effects.effects_engine)
        guarded("effects preset", [&] { host_.effects().take_preset(preset_id); });

    // The state under `main` wins; the one under `meta` is used when `main` has none or an empty
    // one. With neither, the editor keeps the settings it has.
    const json* state = non_empty_state(record, "main");
    if (!state) state = non_empty_state(record, "meta");
    if (state) tab_._fx_editor_apply_state(*state);

    // The record's buttons replace whatever its state selected.
    std::set<std::string> wanted;
    // Entries that are not text are skipped. A record without the list leaves `wanted` empty, and
    // so clears the selection.
    if (record.contains("applied_to") && record["applied_to"].is_array())
        for (const auto& k : record["applied_to"])
            if (k.is_string()) wanted.insert(k.get<std::string>());
    core_.selection.clear();
    // Going through the grid's keys drops names the grid does not have: with "A" and "Z" wanted
    // and only "A" in the grid, only "A" is selected.
    for (const auto& key : core_.grid_keys)
        if (wanted.count(key)) core_.selection.insert(key);
    // A button may have been destroyed while its entry remains; the guarded pointer is then null
    // and is passed over.
    for (auto& [key, b] : grid_buttons_)
        if (b) b->set_selected(core_.selection.count(key) > 0);

    const std::string stored = text_of(record, "audio_path");
    if (!stored.empty()) {
        SoundImport* s = tab_.sound();
        const auto file = fx::resolve_record_audio([](const std::string& name) { return asset_path(name); }, stored);
        // A file that cannot be found is named in the status as the record stores it. The buttons
        // and the state loaded above stay in place.
        if (!file) core_.model.set("wave_status", "Audio missing: " + stored);
        else if (s) core_.model.set("wave_status", s->load_record_sound(file->string()));
    } else {
        const std::string name = text_of(record, "name");
        core_.model.set("wave_status", "Loaded FX: " + (name.empty() ? std::string("Unnamed") : name));
    }
    // Comes last so that the drawing sees the new state, selection and sound together.
    tab_.quick_test()._fx_editor_draw_preview();
}

void FxLibraryPage::_fx_editor_preview_selected_fx() {
    // The load finishes before the preview button's action, so the preview works from the record's
    // settings instead of those the editor held before.
    _fx_editor_load_selected_fx();
    tab_.quick_test()._fx_editor_preview_button();
}

// ---------------------------------------------------------------- import, export, delete

void FxLibraryPage::_fx_library_import() {
    FXLibrary* lib = state_.effects.fx_library_now();
    if (!lib) {
        host_.dialogs().information("FX Library", "FX Library unavailable.");
        return;
    }
    const auto picked = host_.dialogs().open_file("Import FX", JSON_FILTER);
    if (!picked) return;
    const JsonLoad loaded = _safe_load_json(*picked);
    if (!loaded.ok) {
        host_.dialogs().error("Import Failed", "Could not read FX file:\n" + loaded.error);
        return;
    }
    const auto record = fx::fx_import_record(loaded.value);
    if (!record) {
        host_.dialogs().error("Import Failed", "Invalid FX file format.");
        return;
    }
    // The id is written while the job is built but read in the callback, after this method has
    // returned. A local string would be gone by then, so both sides share it.
    auto id = std::make_shared<std::string>();
    const std::string name = text_of(*record, "name");
    fx_library_write("Import FX", [&] { return lib->save_fx_write(*record, id.get()); }, [this, id, name] {
        // The library is asked for again at this later moment, and the focus takes the record as
        // stored under the new id, not the one read from the file.
        if (FXLibrary* now = state_.effects.fx_library_now())
            if (const json* stored = now->get_fx_by_id(*id)) selected_fx = *stored;
        if (ReferenceLibraries* libs = host_.libraries()) libs->_sync_workstation_library();
        host_.dialogs().information("Imported", "Imported FX '" + (name.empty() ? std::string("FX") : name) + "'.");
    });
}

void FxLibraryPage::_fx_library_export() {
    if (!selected_fx.is_object()) return;
    const auto path = host_.dialogs().save_file("Export FX", JSON_FILTER);
    if (!path) return;
    json record = selected_fx;
    // The library's own copy is preferred, as the one in focus may be older. When the id is not
    // found, the record in focus is written as it stands.
    if (FXLibrary* lib = state_.effects.fx_library_now())
        if (const json* stored = lib->get_fx_by_id(text_of(selected_fx, "fx_id"))) record = *stored;
    try {
        write_json_file(*path, record, 2, Sharing::unshared);
    } catch (const std::exception& e) {
        host_.dialogs().error("Export FX", std::string("Could not write file:\n") + e.what());
        return;
    }
    host_.dialogs().information("Exported", "Exported to:\n" + *path);
}

void FxLibraryPage::_fx_library_delete() {
    if (!selected_fx.is_object()) return;
    const std::string name = text_of(selected_fx, "name");
    if (!host_.dialogs().ask_yes_no("Delete FX", "Delete '" + (name.empty() ? std::string("FX") : name) + "'?")) return;
    FXLibrary* lib = state_.effects.fx_library_now();
    // Both a missing library and a record it cannot delete end in an empty job. Nothing is written
    // then; the lists are only brought up to date.
    const auto job = lib ? lib->delete_fx_write(text_of(selected_fx, "fx_id")) : std::nullopt;
    if (!job) {
        tab_.assets()._fx_assets_refresh();
        return;
    }
    // The id is taken now, by value. If the operator moves from record A to B before the file is
    // written, B stays in focus.
    fx_library_write("Delete FX", [&] { return *job; }, [this, id = text_of(selected_fx, "fx_id")] {
        follow_in_focus(selected_fx, id, nullptr);
        if (ReferenceLibraries* libs = host_.libraries()) libs->_sync_workstation_library();
    });
}

// ---------------------------------------------------------------- SAVE TO LIB

void FxLibraryPage::fx_save_to_library() {
    FXLibrary* lib = state_.effects.fx_library_now();
    if (!lib) {
        host_.dialogs().error("Error", "FX Library not available.");
        return;
    }
    const auto answer = host_.dialogs().ask_text("Save FX", "Effect name:");
    // A cancelled dialog and a name of nothing but blanks both end the save. Otherwise the outer
    // blanks are cut, so "  Pulse " is stored as "Pulse".
    if (!answer || trim(*answer).empty()) return;
    const std::string name = trim(*answer);
    fx::SaveInputs in;
    in.name = name;
    // State, assignments and sound are collected before the write is queued, so edits made while
    // it waits do not get into the record.
    in.editor_state = tab_._fx_editor_collect_state();
    in.fx_assignments = state_.effects.fx_assignments;
    if (const SoundImport* s = tab_.sound()) {
        in.audio_sequence = s->audio_sequence;
        in.audio_source_path = s->audio_source_path;
        in.audio_wav_path = s->audio_wav_path;
    }
    // The record is built inside `make`, so an exception from it is told under "Save FX" too. The
    // focus stays on the record it had.
    fx_library_write("Save FX", [&] { return lib->save_fx_write(fx::fx_save_record(in)); }, [this, name] {
        announce_fx_data_changed(host_.events());
        host_.dialogs().information("Saved", "FX '" + name + "' saved to library.");
    });
}

// ---------------------------------------------------------------- unbound handlers

void FxLibraryPage::_fx_library_bind_hover() {
    // The list previews nothing on pointer motion.
    if (auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list"))) {
        list->setMouseTracking(false);
        // With tracking off the signal can still come while a mouse button is held, so its
        // connections are cut as well. The null receiver and slot match all of them.
        QObject::disconnect(list, &QListWidget::itemEntered, nullptr, nullptr);
    }
}

void FxLibraryPage::_fx_library_select() {
    auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list"));
    if (!list) return;
    const json rec = _fx_library_item_from_index(list->currentRow());
    // A row without a record leaves the earlier focus in place.
    if (rec.is_object()) selected_fx = rec;
}

void FxLibraryPage::_fx_library_context_menu(int row, int screen_x, int screen_y) {
    auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list"));
    if (list && row >= 0 && row < list->count()) list->setCurrentRow(row);
    const json rec = _fx_library_item_from_index(row);
    if (!rec.is_object()) return;
    // The menu's actions take no row; they work on the record in focus, so it has to be set before
    // the menu opens.
    selected_fx = rec;
    auto* menu = new QMenu(list);
    // `popup` returns at once while the menu is still open, so the menu lives on the heap and
    // deletes itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setStyleSheet(QString("QMenu { background: %1; color: white; }").arg(QString::fromStdString(color("SURFACE_LIGHT"))));
    // The caption is kept as a bare pointer until the action fires, so it must be a literal or
    // outlive the menu.
    auto add = [&](const char* text, std::function<void()> fn) {
        QObject::connect(menu->addAction(text), &QAction::triggered, menu,
                         [fn, text] { guarded(std::string("FX library ") + text, fn); });
    };
    add("Rename", [this] { _fx_library_rename(); });
    add("Duplicate", [this] { _fx_library_duplicate(); });
    add("Export", [this] { _fx_library_export(); });
    add("Delete", [this] { _fx_library_delete(); });
    menu->addSeparator();
    add("Star/Unstar", [this] { _fx_library_toggle_star(); });
    menu->popup(QPoint(screen_x, screen_y));
}

void FxLibraryPage::_fx_library_rename() {
    FXLibrary* lib = state_.effects.fx_library_now();
    if (!lib || !selected_fx.is_object()) return;
    const auto answer = host_.dialogs().ask_text("Rename FX", "New name:");
    if (!answer || trim(*answer).empty()) return;
    // The stored record is read after the dialog closes and serves as the base. The rename thus
    // changes one field of the library's current copy and does not write back an older one from
    // the focus.
    const json* stored = lib->get_fx_by_id(text_of(selected_fx, "fx_id"));
    if (!stored) return;
    json renamed = *stored;
    renamed["name"] = trim(*answer);
    fx_library_write("Rename FX", [&] { return lib->save_fx_write(renamed); }, [this, renamed] {
        follow_in_focus(selected_fx, text_of(renamed, "fx_id"), renamed);
        if (ReferenceLibraries* libs = host_.libraries()) libs->_sync_workstation_library();
    });
}

void FxLibraryPage::_fx_library_duplicate() {
    FXLibrary* lib = state_.effects.fx_library_now();
    if (!lib || !selected_fx.is_object()) return;
    const auto answer = host_.dialogs().ask_text("Duplicate FX", "New effect name:");
    if (!answer || trim(*answer).empty()) return;
    // The clone is made from the library's record with that id. An empty job means there is
    // nothing to write, and after a successful one the focus stays on the original.
    const auto job = lib->clone_fx_write(text_of(selected_fx, "fx_id"), trim(*answer));
    if (!job) return;
    fx_library_write("Duplicate FX", [&] { return *job; }, [this] {
        if (ReferenceLibraries* libs = host_.libraries()) libs->_sync_workstation_library();
    });
}

void FxLibraryPage::_fx_library_toggle_star() {
    FXLibrary* lib = state_.effects.fx_library_now();
    if (!lib || !selected_fx.is_object()) return;
    const json* stored = lib->get_fx_by_id(text_of(selected_fx, "fx_id"));
    if (!stored) return;
    json flipped = *stored;
    // A missing or unreadable star counts as unstarred, so the first toggle sets it to true and
    // the next one back to false.
    flipped["starred"] = !(flipped.contains("starred") && fx::flag_of(flipped["starred"]).value_or(false));
    fx_library_write("Star FX", [&] { return lib->save_fx_write(flipped); }, [this, flipped] {
        follow_in_focus(selected_fx, text_of(flipped, "fx_id"), flipped);
    });
}

void FxLibraryPage::_fx_library_start_drag(int row) {
    if (auto* list = dynamic_cast<QListWidget*>(tab_.control("lib_list")); list && row >= 0 && row < list->count())
        list->setCurrentRow(row);
    // A row without a record stores null, which the drop then ignores.
    drag_fx_ = _fx_library_item_from_index(row);
}

void FxLibraryPage::_fx_library_drop(const std::string& led_key) {
    // Taking the record out ends the drag even when the drop fails below, so a second drop without
    // a new drag does nothing.
    const json rec = std::exchange(drag_fx_, json());
    if (!rec.is_object()) return;
    auto it = grid_buttons_.find(led_key);
    if (it == grid_buttons_.end() || !it->second) return;
    const std::string name = text_of(rec, "name");
    // Writing by key into a JSON value such as a list or a text would throw, so anything but an
    // object is replaced by an empty one first.
    if (!state_.effects.fx_assignments.is_object()) state_.effects.fx_assignments = json::object();
    // The assignment holds the record's name, not its id. It is set in the shared state, from
    // which SAVE TO LIB later collects it.
    state_.effects.fx_assignments[led_key] = name;
    it->second->set_colors({color("P2"), color("P2"), color("P2"), color("P2")});
    host_.dialogs().information("Assigned", "Assigned " + name + " to " + led_key);
}

void FxLibraryPage::_fx_library_hover(int row) {
    const json rec = _fx_library_item_from_index(row);
    if (!rec.is_object()) return;
    const std::string id = text_of(rec, "fx_id");
    // Moving within the same record must not toggle the preview again: hovering A, A, B toggles
    // twice, not three times.
    if (id == hover_fx_id_) return;
    hover_fx_id_ = id;
    tab_.quick_test()._fx_editor_preview_toggle();
}

}  // namespace vx::app
