#include "GameManagerTab.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTabWidget>

#include "AppEvents.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "game_library.hpp"
#include "game_db_save.hpp"
#include "game_transfer.hpp"
#include "gm_editor.hpp"
#include "guarded.hpp"
#include "keymap_save.hpp"
#include "game_list_model.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

GameManagerTab::GameManagerTab(TabHost& host) : AppTab(host), fields_(gm_field_defaults()) {}

GameManagerTab::~GameManagerTab() = default;

void GameManagerTab::handler(const char* what, const std::function<void()>& work) {
    guarded(std::string("GAME MANAGER tab: ") + what, work);
}

void GameManagerTab::for_parts(const char* what, const std::function<void(GmWorkspacePart&)>& work) {
    for (auto& part : parts_) guarded(std::string("GAME MANAGER workspace: ") + what, [&] { work(*part); });
}

ModernButton* GameManagerTab::button(const std::string& text) const {
    auto it = buttons_.find(text);
    return it == buttons_.end() ? nullptr : it->second.data();
}

QWidget* GameManagerTab::field_widget(const std::string& key) const {
    auto it = field_widgets_.find(key);
    return it == field_widgets_.end() ? nullptr : it->second.data();
}

// ---------------------------------------------------------------- fields

bool GameManagerTab::has_gm_field(const std::string& key) const { return built_ && fields_.contains(key); }

std::string GameManagerTab::gm_field(const std::string& key) const {
    auto it = fields_.find(key);
    return it != fields_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void GameManagerTab::set_gm_field(const std::string& key, const std::string& value) {
    fields_[key] = value;
    QWidget* w = field_widget(key);
    if (auto* entry = qobject_cast<QLineEdit*>(w)) {
        entry->setText(q(value));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(q(value));
        // A wrapped text may be cut at its last line: the whole of it is
        // the tool tip.
        if (label->wordWrap()) label->setToolTip(q(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        const QSignalBlocker quiet(combo);
        if (combo->findText(q(value)) < 0) combo->addItem(q(value));
        combo->setCurrentText(q(value));
    }
}

void GameManagerTab::show_fields() {
    const json shown = fields_;
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (it->is_string()) set_gm_field(it.key(), it->get<std::string>());
}

void GameManagerTab::show_details(const std::string& text) {
    if (!event_details_) return;
    event_details_->setReadOnly(false);
    event_details_->setPlainText(q(text));
    event_details_->setReadOnly(true);
}

std::string GameManagerTab::event_details() const {
    return event_details_ ? event_details_->toPlainText().toStdString() : std::string();
}

bool GameManagerTab::override_enabled() const { return state_.games.override_enabled; }

void GameManagerTab::set_override_enabled(bool on) {
    state_.games.override_enabled = on;
    if (override_check_) {
        const QSignalBlocker quiet(override_check_);
        override_check_->setChecked(on);
    }
}

std::string GameManagerTab::count_line() const { return gm_count_ ? gm_count_->text().toStdString() : std::string(); }

void GameManagerTab::_gm_sync_button_assignment_colors() {
    for_parts("grid colours", [](GmWorkspacePart& p) { p.sync_button_colors(); });
}

void GameManagerTab::_gm_refresh_reference_lists() {
    if (!built_) return;
    for_parts("reference lists", [](GmWorkspacePart& p) { p.refresh_reference_lists(); });
}

// ---------------------------------------------------------------- list

void GameManagerTab::clear_gm_search() {
    if (gm_search_) gm_search_->clear();
}

void GameManagerTab::set_gm_search(const std::string& text) {
    if (!gm_search_) return;
    gm_search_->setText(q(text));
    _refresh_gm_list(true);
}

void GameManagerTab::_refresh_gm_list(bool autoselect) {
    if (!gm_list_) return;
    gm_list_->set_search(gm_search_ ? gm_search_->text().toStdString() : std::string());
    show_count_line();
    if (autoselect && gm_list_->filter().count() > 0) {
        gm_list_->select_row(0);
        _gm_pick();
    }
}

void GameManagerTab::show_count_line() {
    if (!gm_list_ || !gm_count_) return;
    const bool query = gm_search_ && !trim(gm_search_->text().toStdString()).empty();
    guarded("GAME MANAGER count line", [&] {
        const std::string file = state_.paths.game_db_path.filename().string();
        gm_count_->setText(q(gm_count_line(state_.games.db().size(), file, state_.games.rows.rows().size(),
                                           static_cast<size_t>(gm_list_->filter().count()), query)));
    });
}

bool GameManagerTab::select_listed_game(const std::string& rom, bool trigger_handler) {
    if (!gm_list_) return false;
    const bool found = select_game_in(*gm_list_, rom, [this] { clear_gm_search(); });
    if (found && trigger_handler) _on_gm_select();
    return found;
}

void GameManagerTab::select_and_load(const std::string& rom) {
    if (!gm_list_) return;
    const int row = gm_list_->filter().row_of_rom(rom);
    if (row < 0) return;
    gm_list_->select_row(row);
    // The selected game written again is only shown again; a game saved
    // under a new key becomes the selection.
    if (to_lower(state_.games.selected_rom()) == to_lower(rom)) _on_gm_select();
    else _gm_pick();
}

void GameManagerTab::_on_gm_select() {
    if (!gm_list_) return;
    const CatalogRow* found = gm_list_->selected_game();
    if (!found) return;
    const CatalogRow row = *found;
    std::string rom = _row_rom_key(row);
    const auto [record, db_key] = _db_entry(state_.games.db(), rom);
    if (!db_key.empty()) rom = db_key;
    load_into_editor(row, rom, record);
}

void GameManagerTab::show_selected_game(const std::string& rom, const json& record) {
    if (!gm_list_ || !select_game_in(*gm_list_, rom, [this] { clear_gm_search(); })) return;
    const CatalogRow* found = gm_list_->selected_game();
    if (!found) return;
    const CatalogRow row = *found;
    load_into_editor(row, rom, record.is_object() ? record : json::object());
}

void GameManagerTab::load_into_editor(const CatalogRow& row, const std::string& rom, const json& record) {
    gm_selected_rom_ = rom;

    const GmLoadedRecord loaded = gm_load_record(record, row, rom);
    fields_ = loaded.fields;
    set_override_enabled(loaded.override_enabled);
    show_fields();
    show_details(loaded.details);

    if (ReferenceLibraries* libraries = host_.libraries(); libraries && !reloading_saved_)
        guarded("GAME MANAGER keymap library", [&] { libraries->_refresh_keymap_library(); });
    for_parts("record", [&](GmWorkspacePart& p) { p.record_loaded(rom, record); });
    set_gm_field("preview_status", "Preview: Ready");
    loaded_ = Loaded{rom, loaded.fields, fields_, record, loaded.override_enabled};
}

// The selection loads the game's colours into the LED state, which the
// button grid follows, and every list (this one too) shows the game.
void GameManagerTab::_gm_pick() {
    if (!gm_list_) return;
    if (const CatalogRow* row = gm_list_->selected_game()) host_.select_game(_row_rom_key(*row), "gm");
}

void GameManagerTab::show_no_game() {
    if (!gm_list_) return;
    forget_game_in(*gm_list_, [this] { clear_gm_search(); });
    show_count_line();
    gm_new_game();
}

// ---------------------------------------------------------------- operations

void GameManagerTab::gm_new_game() {
    if (!built_) return;
    gm_selected_rom_ = std::string();
    loaded_.reset();
    fields_ = gm_field_defaults();
    show_fields();
    show_details("");
    if (ReferenceLibraries* libraries = host_.libraries())
        guarded("GAME MANAGER keymap library", [&] { libraries->_refresh_keymap_library(); });
    for_parts("clear", [](GmWorkspacePart& p) { p.record_cleared(); });
    set_override_enabled(true);
}

bool GameManagerTab::has_unsaved_edits() const {
    if (!loaded_) return false;
    for (const auto& [key, shown] : loaded_->shown.items())
        if (key != "preview_status" && fields_.value(key, json()) != shown) return true;
    return false;
}

void GameManagerTab::follow_record_change(const std::vector<std::string>& keys) {
    if (!loaded_ || !gm_selected_rom_ || gm_selected_rom_->empty()) return;
    const std::string rom = to_lower(trim(loaded_->key));
    if (!keys.empty() && std::none_of(keys.begin(), keys.end(), [&](const std::string& k) { return to_lower(trim(k)) == rom; }))
        return;
    const CatalogRow* found = state_.games.rows.find_by_rom(rom);
    if (!found) {
        gm_new_game();
        return;
    }
    const CatalogRow row = *found;
    const auto [record, db_key] = _db_entry(state_.games.db(), loaded_->key);
    const std::string key = db_key.empty() ? loaded_->key : db_key;
    const GmLoadedRecord fresh = gm_load_record(record, row, key);
    if (fresh.fields == loaded_->record_fields || has_unsaved_edits()) return;
    gm_selected_rom_ = key;
    fields_ = fresh.fields;
    set_override_enabled(fresh.override_enabled);
    show_fields();
    show_details(fresh.details);
    for_parts("record", [&](GmWorkspacePart& p) { p.record_loaded(key, record); });
    set_gm_field("preview_status", "Preview: Ready");
    loaded_ = Loaded{key, fresh.fields, fields_, record, fresh.override_enabled};
}

RecordChange GameManagerTab::record_change_to_save(const std::string& target) const {
    std::optional<CatalogRow> base_row;
    if (const CatalogRow* r = state_.games.rows.find_by_rom(game_key(target))) base_row = *r;
    const bool same_game = loaded_ && game_key(loaded_->key) == game_key(target);
    GmLoadedState loaded;
    if (same_game) loaded = {loaded_->record, loaded_->shown, loaded_->override_enabled};
    return gm_record_change(target, fields_, state_.games.override_enabled, base_row ? &*base_row : nullptr,
                            same_game ? &loaded : nullptr);
}

void GameManagerTab::gm_reload_db() {
    // Every game list follows the catalogue's announcement of the load,
    // whose rows have the external game files read again; this list then
    // loads its first game, which the other lists select.
    guarded("LOAD DB: external game files", [this] { _reload_external_game_files(state_); });
    state_.games.load(state_.paths.game_db_path);
    if (const auto& unread = state_.games.unread_file()) {
        host_.dialogs().warning("Game Database", GameCatalogue::unread_file_notice(*unread));
        state_.games.told_of_unread_file();
    }
    _refresh_gm_list(true);
    guarded("LOAD DB: reference lists", [this] { Q_EMIT host_.events().libraries_changed("gm_reload_db"); });
}

void GameManagerTab::gm_save_changes() {
    Dialogs& dialogs = host_.dialogs();
    if (const auto& writing = state_.games.writing()) {
        // The waiting write started from the catalogue as it was; this one
        // follows from the editor, which keeps its edits, once that one is done.
        dialogs.information("Saving", save_waiting_text(*writing));
        return;
    }
    const GmSaveKey check = gm_save_key(fields_);
    if (!check.ok()) {
        dialogs.warning(check.error_title, check.error_text);
        return;
    }
    save_game_change(record_change_to_save(check.key), 0);
}

void GameManagerTab::save_game_change(RecordChange change, int round) {
    // A refused write leaves the catalogue as it was; the edits stay in the
    // editor, unsaved, for the next save.
    RecordChange sent = change;
    write_game_change(host_, alive(), std::move(sent), false,
                      [this, change = std::move(change), round](GameCatalogue::ChangeResult& saved) mutable {
        Dialogs& dialogs = host_.dialogs();
        if (!saved.conflicts.empty()) {
            // Each round asks only of fields another writer changed since the
            // last: a few are enough unless someone saves the same field all along.
            if (round < 3) {
                for (const FieldConflict& c : saved.conflicts)
                    settle_conflict(change, c, dialogs.ask_yes_no("Save Changes", field_conflict_question(c, saved.key)));
                save_game_change(std::move(change), round + 1);
                return;
            }
            dialogs.error("Error", db_write_failure("The game was saved elsewhere again while this save asked.", false));
            return;
        }
        const std::string& target = saved.key;
        gm_selected_rom_ = target;
        set_gm_field("rom_key", target);
        // The reference lists announced below read the maps once for every tab.
        reloading_saved_ = true;
        guarded("SAVE CHANGES: the saved game shown", [&] { select_and_load(target); });
        reloading_saved_ = false;
        guarded("SAVE CHANGES: reference lists", [this] { Q_EMIT host_.events().libraries_changed("gm_save"); });
        dialogs.information("Saved", "Game '" + target + "' saved.");
    });
}

void GameManagerTab::gm_delete_game() {
    if (!built_) return;
    Dialogs& dialogs = host_.dialogs();
    const std::string key = trim(gm_field("rom_key"));
    std::string title = trim(gm_field("title"));
    if (title.empty()) title = key;
    if (key.empty()) {
        dialogs.information("Delete Game", "Select a game first.");
        return;
    }
    const std::string resolved = _resolve_db_key(state_.games.db(), key);
    if (resolved.empty()) {
        dialogs.information("Delete Game", "'" + title + "' was not found in the JSON database.");
        return;
    }
    if (!dialogs.ask_yes_no("Delete Game", "Delete '" + title + "' (" + resolved +
                                               ") from the game database?\n\nThis cannot be undone."))
        return;
    // A file that could not be written keeps the game, and so does the memory.
    write_game_change(host_, alive(), RecordChange{resolved, {}}, true, [this, title](GameCatalogue::ChangeResult&) {
        gm_new_game();
        host_.dialogs().information("Deleted", "Game '" + title + "' removed.");
    });
}

}  // namespace vx::app
