// The standalone game manager's buttons: UPDATE DB and CREATE PROFILE, which
// hand this window's changes to the catalogue one operation at a time, and
// CANCEL, APPLY TO HW and ALL OFF on the deck.
#include "QuesselData.hpp"

#include "QuesselPreview.hpp"
#include "game_db_write.hpp"
#include "game_library.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"

namespace vx::app {

// Puts the editor's state into the shape of a catalogue record. save_game compares a form taken
// now with loaded_form_, so both must come from here: a value trimmed or converted in only one of
// them would pass for an edit.
json QuesselData::editor_form() const {
    json form = json::object();
    form["controls"] = _collect_controls_from_ui();
    form["fx"] = fx_map();
    form["speed"] = editor_.speed();
    form["vendor"] = trim(editor_.vendor);
    form["profile"] = profile_choices(json::object());
    return form;
}

// Both saves and deletes go through here. An error is shown and ends the operation, so written
// runs only for a result without one; that result may still hold conflicts, which the caller has
// to look at.
void QuesselData::write_operation(RecordChange change, bool remove,
                                  std::function<void(GameCatalogue::ChangeResult&)> written) {
    GameDbWrite write;
    write.change = std::move(change);
    write.remove = remove;
    // The queue can call back after this object is gone. The weak pointer to life_ tells that
    // without keeping anything alive, and it has to be tested before any member is touched.
    write.waiting = [this, life = std::weak_ptr<const int>(life_)](const std::filesystem::path& held) {
        if (!life.expired()) prompts_.information("Saving", save_waiting_text(held));
    };
    write.done = [this, life = std::weak_ptr<const int>(life_), written = std::move(written)](
                     GameCatalogue::ChangeResult result, bool waited) {
        if (life.expired()) return;
        if (result.error) {
            prompts_.error("Error", db_write_failure(*result.error, waited));
            return;
        }
        written(result);
    };
    write_game_db(saves_, *games_, paths_.db_path, std::move(write));
}

// Sends a change and, on conflicts, asks and sends again with round + 1. Counting from 0,
// conflicts in rounds 0, 1 and 2 lead to questions; conflicts in round 3, the fourth attempt, end
// with the error, and then is not run.
void QuesselData::write_change(RecordChange change, int round, std::function<void()> then) {
    // One copy is sent and the other moves into the callback, where the operator's answers are
    // worked into it for the next round.
    RecordChange sent = change;
    write_operation(std::move(sent), false,
                    [this, change = std::move(change), round, then = std::move(then)](GameCatalogue::ChangeResult& result) mutable {
        if (!result.conflicts.empty()) {
            // Each round asks only of fields another writer changed since the last.
            if (round < 3) {
                for (const FieldConflict& c : result.conflicts)
                    settle_conflict(change, c, prompts_.ask_yes_no("Update DB", field_conflict_question(c, result.key)));
                write_change(std::move(change), round + 1, std::move(then));
                return;
            }
            prompts_.error("Error", db_write_failure("The game was saved elsewhere again while this save asked.", false));
            return;
        }
        then();
    });
}

// Takes the first entry, and on success next erases it and calls this again until the map is
// empty. With entries a and b the order is write a, erase a, write b, erase b, then(). After a
// refusal then() is not run.
void QuesselData::write_db(std::function<void()> then) {
    // Each change made here is one operation of the catalogue, written before
    // the next goes; one that is refused stays here with those after it, for
    // the next write.
    if (pending_.empty()) {
        then();
        return;
    }
    const auto& [key, record] = *pending_.begin();
    // The key is copied because the binding above refers into the very entry that erase destroys,
    // and the outcome may arrive after this function has returned.
    auto next = [this, key = key, then = std::move(then)]() mutable {
        pending_.erase(key);
        write_db(std::move(then));
    };
    // An entry with a record is a write, split into one field per top-level key ("speed" becomes
    // the path /speed). An entry without one is a delete.
    if (record) {
        RecordChange change{key, {}};
        for (auto it = record->begin(); it != record->end(); ++it) {
            FieldChange f;
            f.path = json::json_pointer() / it.key();
            f.value = it.value();
            change.fields.push_back(std::move(f));
        }
        write_change(std::move(change), 0, std::move(next));
        return;
    }
    write_operation(RecordChange{key, {}}, true, [next = std::move(next)](GameCatalogue::ChangeResult&) mutable { next(); });
}

// Writes the pending changes first and this game's edits after them, so a refused pending change
// also holds back this save.
void QuesselData::save_game() {
    if (current_rom_.empty()) {
        prompts_.information("No Game Selected", "Select a game to save an override.");
        return;
    }
    // Only what the operator changed here since the game was picked: a field
    // another window saved meanwhile keeps its value.
    const json form = editor_form();
    const json loaded_record = snapshot_ && snapshot_->is_object() ? *snapshot_ : json::object();
    RecordChange change{current_rom_, {}};
    const json::json_pointer root;
    std::vector<json::json_pointer> paths = {root / "controls", root / "fx", root / "speed", root / "vendor"};
    // Profile choices are compared one by one, so altering one of them does not send the others
    // along.
    for (auto it = form["profile"].begin(); it != form["profile"].end(); ++it) paths.push_back(root / "profile" / it.key());
    for (const json::json_pointer& path : paths) {
        const json& now = form.at(path);
        // With a loaded record only differing fields go out: if just the vendor text was edited,
        // the change holds /vendor alone. Without a record nothing is skipped and the whole form
        // is sent.
        if (had_record_ && loaded_form_.contains(path) && loaded_form_.at(path) == now) continue;
        FieldChange f = field_set(loaded_record, path, now, path.back());
        // Without a loaded record there is no earlier value for was to hold.
        if (!had_record_) f.was.reset();
        change.fields.push_back(std::move(f));
    }
    write_db([this, change = std::move(change), form, rom = current_rom_]() mutable {
        write_change(std::move(change), 0, [this, form, rom] {
            // The operator may have picked another game while the save was under way; its snapshot
            // must not be replaced by this one's.
            if (rom == current_rom_) {
                if (const json* written = record_of(current_rom_)) snapshot_ = *written;
                had_record_ = true;
                // The baseline is the form that was sent, not the editor as it stands now, so
                // edits made during the save still count as changes next time.
                loaded_form_ = form;
                if (preview_ && snapshot_) preview_->apply_profile_to_hw(member_or_null(*snapshot_, "controls"));
            }
            prompts_.information("Saved", "Profile '" + rom + "' updated.");
            refresh_list();
        });
    });
}

// Unlike save_game this goes through pending_, so a refused creation stays there and is tried
// again by the next write. Assigning the entry replaces an earlier one for the same game, a
// pending delete included.
void QuesselData::create_profile_from_defaults() {
    if (current_rom_.empty()) {
        prompts_.information("No Game Selected", "Select a game first.");
        return;
    }
    if (record_of(current_rom_)) {
        prompts_.information("Profile Exists", "A profile already exists for this game.");
        return;
    }
    json record = json::object();
    record["controls"] = json::object();
    record["fx"] = fx_map();
    record["speed"] = editor_.speed();
    record["vendor"] = trim(editor_.vendor);
    record["profile"] = profile_choices(json::object());
    pending_[current_rom_] = std::move(record);
    write_db([this, rom = current_rom_] {
        if (rom == current_rom_) {
            if (const json* written = record_of(current_rom_)) snapshot_ = *written;
            had_record_ = true;
            loaded_form_ = editor_form();
        }
        refresh_list();
        prompts_.information("Profile Created", "Created profile for '" + rom + "'.");
    });
}

void QuesselData::cancel_changes() {
    // What was changed here in memory only ends with the window.
    if (!pending_.empty()) {
        pending_.clear();
        refresh_list();
    }
    // Without a loaded snapshot there is nothing to put back in the editor, but the pending
    // changes are dropped by now all the same.
    if (current_rom_.empty() || !snapshot_) return;
    load_editor_from(*snapshot_, current_developer_);
    // Taken after the editor is reloaded, so a save straight after CANCEL finds no differences.
    loaded_form_ = editor_form();
    if (preview_) {
        const json controls = snapshot_->is_object() && snapshot_->contains("controls") ? (*snapshot_)["controls"]
                                                                                         : json::object();
        preview_->apply_profile_to_hw(controls);
    }
}

void QuesselData::apply_to_hw() {
    // The connection is checked here because send_animation, used for titles outside arcade mode,
    // makes no check of its own.
    if (!preview_ || !preview_->_ensure_connected()) return;
    if (arcade_mode()) {
        preview_->apply_profile_to_hw(_collect_controls_from_ui());
        prompts_.information("Hardware", "Preview applied.");
        return;
    }
    if (const auto anim = _selected_fx_animation()) preview_->send_animation(*anim);
}

void QuesselData::all_off() {
    reset_swatches();
    if (preview_) preview_->all_off();
}

}  // namespace vx::app
