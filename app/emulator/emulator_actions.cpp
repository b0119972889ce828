// The EMULATOR tab's actions: loading games onto the deck, the assets card's
// lists, LOAD MAP, APPLY FX, APPLY ANIM, the event assignments and APPLY
// EVENT.

#include <algorithm>
#include <set>
#include <unordered_map>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>

#include "AppEvents.hpp"
#include "external_game_files.hpp"
#include "game_library.hpp"
#include "game_transfer.hpp"
#include "AppState.hpp"
#include "EmulatorApp.hpp"
#include "EmulatorTab.hpp"
#include "ModernButton.hpp"
#include "game_list_model.hpp"
#include "animation_records.hpp"
#include "event_bindings.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "shared_effects.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// Compares the lower-case forms first and the raw text on a tie, so names that differ only in case
// still get a fixed order: "Wave" and "wave" both lower to "wave", then 'W' < 'w' puts "Wave"
// first.
bool less_ignoring_case(const std::string& a, const std::string& b) {
    const std::string la = to_lower(a), lb = to_lower(b);
    return la != lb ? la < lb : a < b;
}

// Trimmed and lowered, so a stray space or another case still means the deck itself and is not
// looked up as a library map.
bool is_current_deck(const std::string& name) { return to_lower(trim(name)) == to_lower(CURRENT_DECK); }

}  // namespace

// --- list helpers ---

std::optional<std::string> EmulatorTab::selected_text(QListWidget* list) const {
    // The answer is a copy of the line's text, so it stays valid after the list is refilled. A
    // missing list and an empty selection both give nullopt.
    if (!list) return std::nullopt;
    const auto items = list->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return items.front()->text().toStdString();
}

// Matching ignores case and outer spaces, and the first matching line wins. On a miss the old
// selection stays as it was and false comes back, which lets a caller try the name in another
// list.
bool EmulatorTab::select_line(QListWidget* list, const std::string& value) {
    if (!list) return false;
    const std::string needle = to_lower(trim(value));
    for (int i = 0; i < list->count(); ++i) {
        if (to_lower(trim(list->item(i)->text().toStdString())) != needle) continue;
        // Signals stay blocked until the return, so a selection made from code does not run the
        // handlers meant for an operator's pick.
        const QSignalBlocker block(list);
        list->clearSelection();
        list->item(i)->setSelected(true);
        // The Current flag moves the current row without changing the selection set just before.
        list->setCurrentRow(i, QItemSelectionModel::Current);
        list->scrollToItem(list->item(i));
        return true;
    }
    return false;
}

// Replaces the lines but keeps the selected text where the new lines still have it. `prefer`
// counts only when nothing was selected. With "Pulse" selected and new items "Blink" and "Wave",
// the pick is "Blink", the first line, even if `prefer` says "Wave".
void EmulatorTab::refill(QListWidget* list, const std::vector<std::string>& items,
                         const std::optional<std::string>& prefer) {
    if (!list) return;
    // Has to be read before the clear below, which deletes the items and the selection with them.
    const std::optional<std::string> before = [&]() -> std::optional<std::string> {
        const auto sel = list->selectedItems();
        if (sel.isEmpty()) return std::nullopt;
        return sel.front()->text().toStdString();
    }();
    {
        const QSignalBlocker block(list);
        list->clear();
        for (const auto& item : items) list->addItem(q(item));
    }
    if (items.empty()) return;
    const std::string want = before ? *before : prefer.value_or(items.front());
    bool found = false;
    // The comparison is exact, unlike select_line, so a name that comes back in another case
    // counts as gone.
    for (const auto& item : items) found = found || item == want;
    const std::string pick = found ? want : items.front();
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().toStdString() == pick) {
            const QSignalBlocker block(list);
            list->item(i)->setSelected(true);
            list->setCurrentRow(i, QItemSelectionModel::Current);
            break;
        }
}

void EmulatorTab::set_status(const std::string& text) {
    if (fx_status_) fx_status_->setText(q(text));
}

// Turns missing libraries and an answer that is no object into an empty object, so callers need
// one test, empty(), for a map that cannot be shown.
json EmulatorTab::button_map_controls(const std::string& name) const {
    ReferenceLibraries* libs = host_.libraries();
    if (!libs) return json::object();
    json controls = libs->_workstation_button_map_controls(name);
    return controls.is_object() ? controls : json::object();
}

const json& EmulatorTab::animation_library() const {
    // Static because a reference is returned: the empty fallback has to outlive the call. Callers
    // can then use contains() and iterate without a null test.
    static const json none = json::object();
    ReferenceLibraries* libs = host_.libraries();
    return libs && libs->animation_library.is_object() ? libs->animation_library : none;
}

// --- the game list ---

void EmulatorTab::_vyra_refresh_list() {
    // The model holds the catalogue already: the list shows it again under
    // its search text.
    _vyra_filter_list();
}

// Rebuilds the label and rom pairs from the unfiltered source, so a running search does not shrink
// them. Entries without a label are left out.
void EmulatorTab::remember_labels() {
    label_to_rom_.clear();
    if (!listbox_) return;
    for (const GameListModel::Entry& e : listbox_->filter().source().entries())
        if (!e.label.isEmpty()) label_to_rom_.emplace_back(e.label.toStdString(), e.rom);
}

void EmulatorTab::_vyra_filter_list() {
    if (!listbox_) return;
    listbox_->set_search(search_ ? search_->text().toStdString() : std::string());
    // As a refilled list would: nothing stays selected.
    listbox_->clear_highlight();
    // The empty string means "no game" and brings up the prompt line. Calling without a key would
    // look the game up through the search and highlight a row again, undoing the clear above.
    if (event_list_) _vyra_refresh_event_assignment_list(std::string());
}

// A highlighted row wins over the search text. The search path has a side effect: it highlights
// the game it found, so this is more than a getter.
std::optional<std::string> EmulatorTab::_vyra_selected_or_search_rom() {
    if (!listbox_) return std::nullopt;
    const GameListFilter& listed = listbox_->filter();
    if (const int row = listbox_->selected_row(); row >= 0) return listed.entry(row).rom;
    // The first match among the games the search lists, in catalogue order.
    LabelMap shown;
    const auto& entries = listed.source().entries();
    // A negative row marks a game the search has filtered out. Walking the source instead of the
    // filtered rows is what keeps the catalogue order.
    for (size_t i = 0; i < entries.size(); ++i)
        if (listed.row_of_source(static_cast<int>(i)) >= 0) shown.emplace_back(entries[i].label.toStdString(), entries[i].rom);
    const std::string search = search_ ? search_->text().toStdString() : std::string();
    const auto match = vyra_search_match(shown, state_.games.db(), search);
    if (!match) return std::nullopt;
    // Shows the operator which game was taken.
    listbox_->select_row(listed.row_of_text(q(match->first)));
    return match->second;
}

void EmulatorTab::_vyra_on_select() {
    // Stays at -1 without a list, and the test below then loads nothing, as it does when the
    // highlight was just cleared.
    const int row = listbox_ ? listbox_->selected_row() : -1;
    if (row < 0) return;
    load_game(listbox_->filter().entry(row).rom);
}

void EmulatorTab::set_vyra_search(const std::string& text) {
    // The text goes in first because the refresh reads it back from the search field.
    if (search_) search_->setText(QString::fromStdString(text));
    _vyra_refresh_list();
}

// LOAD (and Return in the search) picks the game; one the list does not
// show is shown here all the same.
void EmulatorTab::_vyra_load_selected() {
    const auto rom = _vyra_selected_or_search_rom();
    if (!rom || trim(*rom).empty()) return;
    const std::string lower = to_lower(trim(*rom));
    // The stored key may be spelt in another case than the rom. With no record the key is empty
    // and the lower-case name is passed on instead.
    const std::string key = _db_entry(state_.games.db(), lower).second;
    // Reset so that the test at the end can tell whether select_game already led back to the
    // preview. For " PacMan " the name is "pacman": if the selection loaded it, vyra_last_rom_
    // holds "pacman" again and nothing more happens; if it is still empty, the game is loaded
    // here.
    vyra_last_rom_.reset();
    host_.select_game(key.empty() ? lower : key, "vyra");
    if (vyra_last_rom_ != lower) load_game(lower);
}

void EmulatorTab::load_game(const std::string& rom_text) {
    // Lower case is also the form vyra_last_rom_ is compared in, so keep both the same.
    const std::string rom = to_lower(trim(rom_text));
    if (rom.empty()) return;
    // The one preview of a selection, whichever list it was made in; the
    // selection itself loads the game's colours into the LED state.
    _vyra_preview_from_rom(rom);
    _vyra_update_game_meta(rom);
    // The rom is passed on explicitly, so the event list does not ask the highlighted row or the
    // search, which may point to another game.
    guarded("EMULATOR tab: event assignments of the loaded game",
            [&] { _vyra_refresh_event_assignment_list(rom); });
}

void EmulatorTab::_vyra_update_game_meta(const std::string& rom_key) {
    if (!game_meta_) return;
    const auto [record, key] = _db_entry(state_.games.db(), rom_key);
    game_meta_->setText(q(vyra_game_meta_line(record, key, rom_key)));
}

void EmulatorTab::show_no_game() {
    if (!listbox_) return;
    forget_game_in(*listbox_, [this] {
        if (search_) search_->clear();
    });
    if (game_meta_) game_meta_->setText(QString::fromUtf8(NO_GAME_META));
    // Without the empty string the event list would fall back to vyra_last_rom_ and show the last
    // game again.
    if (event_list_) _vyra_refresh_event_assignment_list(std::string());
}

// Highlights the game and, if `trigger_handler` is set, loads it as an operator's pick would.
// False means there was no list or the game could not be selected, and then nothing is loaded.
bool EmulatorTab::_sync_select_vyra_game(const std::string& rom_key, bool trigger_handler) {
    if (!listbox_) return false;
    if (!select_game_in(*listbox_, rom_key, [this] {
            if (search_) search_->clear();
        }))
        return false;
    if (trigger_handler) _vyra_on_select();
    return true;
}

// --- the deck's still preview and the hardware apply ---

void EmulatorTab::_vyra_preview_from_rom(const std::string& rom_key) {
    const std::string rom = to_lower(trim(rom_key));
    // Stays set until an effect or animation is applied, which clears it.
    state_.modes.vyra_static_preview_lock = true;
    // Recorded before the test for the emulator widget: _vyra_load_selected and the fallbacks for
    // "no row selected" need it even when there is no preview to draw.
    vyra_last_rom_ = rom;
    if (!vyra_emulator_) return;
    guarded("EMULATOR tab: still preview", [&] {
        vyra_emulator_->show_still_preview(rom, vyra_static_snapshot(_effective_controls_for_rom(state_, rom).first));
    });
}

// --- the card's buttons ---

void EmulatorTab::_vyra_apply_selected() {
    // Falls back from the highlighted row to the search match and then to the game previewed last.
    std::optional<std::string> rom = _vyra_selected_or_search_rom();
    if (!rom) rom = vyra_last_rom_;
    if (!rom || rom->empty()) return;
    apply_game_profile(host_, *rom, "start");
}

void EmulatorTab::_vyra_apply_effect_selection() {
    // Released before the selection is read, so it is cleared even when no effect is selected.
    state_.modes.vyra_static_preview_lock = false;
    const auto label = selected_text(fx_list_);
    if (!label || trim(*label).empty()) return;
    // The label goes on as listed; the trim above only serves the test for a blank one.
    host_.effects()._apply_shared_effect(*label, true);
}

void EmulatorTab::_vyra_apply_button_map_selection() {
    const auto name = selected_text(map_list_);
    if (!name) {
        set_status("Select a button map first.");
        return;
    }
    const std::string map_name = trim(*name);
    if (map_name.empty()) return;
    // Tested before the library lookup, because the deck is no library map. It needs no controls
    // loaded, just a signal that its frame changed.
    if (is_current_deck(map_name)) {
        Q_EMIT host_.events().deck_frame_changed(nullptr);
        set_status("Loaded map: Current Deck.");
        return;
    }
    const json controls = button_map_controls(map_name);
    // Covers an unknown name, missing libraries and a map without controls alike, so the deck
    // keeps its picture in those cases.
    if (controls.empty()) {
        set_status("Button map not found: " + map_name);
        return;
    }
    show_deck_preview(host_, controls);
    set_status("Loaded map: " + map_name + ".");
}

void EmulatorTab::_vyra_apply_animation_selection() {
    state_.modes.vyra_static_preview_lock = false;
    const auto selected = selected_text(anim_list_);
    if (!selected) {
        set_status("Select an animation first.");
        return;
    }
    const std::string name = trim(*selected);
    if (name.empty()) return;
    // The same event the tab opens at, for when the Event box does not exist.
    const std::string event = anim_event_ ? anim_event_->currentText().toStdString() : "GAME_START";
    const json& library = animation_library();
    if (library.contains(name)) {
        const json& seq = _animation_event_sequence(library, name, event);
        // A library animation may have no steps for the chosen event. It then falls through to the
        // shared effect of the same name instead of starting an empty sequence.
        if (seq.is_array() && !seq.empty()) {
            Q_EMIT host_.events().animation_sequence_requested(seq, event);
            set_status(name + ": " + event + " sequence started (" + std::to_string(seq.size()) + " steps).");
            return;
        }
    }
    host_.effects()._apply_shared_effect(name, true);
    set_status("Preview started: " + name);
}

// --- the assets card's lists ---

void EmulatorTab::_vyra_refresh_emulator_assets_panel() {
    // The event assignments come last: highlighting their first line selects matching lines in the
    // other three lists, which must hold their new lines by then.
    _vyra_refresh_button_map_list();
    _vyra_refresh_effect_list();
    _vyra_refresh_animation_list();
    _vyra_refresh_event_assignment_list();
}

void EmulatorTab::_vyra_refresh_button_map_list() {
    if (!map_list_) return;
    // The deck comes first, and a library map of the same name is dropped below, so that name has
    // one meaning in this list.
    std::vector<std::string> items{CURRENT_DECK};
    if (ReferenceLibraries* libs = host_.libraries())
        for (const auto& name : libs->_workstation_button_map_choices())
            if (!trim(name).empty() && !is_current_deck(name)) items.push_back(name);
    refill(map_list_, items, std::string(CURRENT_DECK));
}

void EmulatorTab::_vyra_refresh_effect_list() {
    if (!fx_list_) return;
    std::vector<std::string> items;
    // Entries that are not effects go to the animation list instead.
    for (const auto& entry : _get_shared_effect_catalog(&state_.effects.preset_map))
        if (entry.is_effect() && !entry.label.empty()) items.push_back(entry.label);
    std::stable_sort(items.begin(), items.end(), less_ignoring_case);
    refill(fx_list_, items);
}

void EmulatorTab::_vyra_refresh_animation_list() {
    if (!anim_list_) return;
    std::vector<std::string> items;
    std::set<std::string> seen;
    // Keeps the first spelling of a name and drops later ones that differ in case or outer spaces.
    // The shared catalogue is added before the library, so its spelling wins.
    auto add = [&](const std::string& raw) {
        const std::string name = trim(raw);
        if (name.empty() || !seen.insert(to_lower(name)).second) return;
        items.push_back(name);
    };
    for (const auto& entry : _get_shared_effect_catalog(&state_.effects.preset_map))
        if (!entry.is_effect()) add(entry.label);
    std::vector<std::string> library_names;
    const json& library = animation_library();
    for (auto it = library.begin(); it != library.end(); ++it) library_names.push_back(it.key());
    // Sorted before adding, so which of two library spellings survives is fixed: of "Wave" and
    // "wave", "Wave" comes first and stays.
    std::stable_sort(library_names.begin(), library_names.end(), less_ignoring_case);
    for (const auto& name : library_names) add(name);
    std::stable_sort(items.begin(), items.end(), less_ignoring_case);
    refill(anim_list_, items);
}

// The key has three meanings: absent asks for the current game, the empty string for no game, and
// other text for that rom.
void EmulatorTab::_vyra_refresh_event_assignment_list(const std::optional<std::string>& rom_key) {
    if (!event_list_) return;
    std::optional<std::string> rom;
    if (rom_key) {
        if (!rom_key->empty()) rom = *rom_key;
    } else {
        rom = _vyra_selected_or_search_rom();
        if (!rom) rom = vyra_last_rom_;
        if (rom && rom->empty()) rom.reset();
    }
    {
        const QSignalBlocker block(event_list_);
        event_list_->clear();
    }
    // Emptied together with the list, because row i of the list stands for event_cache_[i]. The
    // two message lines below are added while the cache is empty, so they match no assignment.
    event_cache_.clear();
    if (!rom) {
        const QSignalBlocker block(event_list_);
        event_list_->addItem("Select a game to view event assignments.");
        return;
    }
    // The list works on a copy: showing a game must not change its stored
    // record. A record kept under another case of the key is the game's.
    event_cache_ = vyra_event_assignments(_db_entry(state_.games.db(), *rom).first);
    // Held to the end of the function, so filling the list and highlighting its first line emit
    // nothing.
    const QSignalBlocker block(event_list_);
    if (event_cache_.empty()) {
        event_list_->addItem("No event assignments found for selected game.");
        return;
    }
    for (const auto& a : event_cache_) event_list_->addItem(q(vyra_event_assignment_line(a)));
    event_list_->item(0)->setSelected(true);
    event_list_->setCurrentRow(0, QItemSelectionModel::Current);
    // The list's own highlight of its first line leaves the Event choice
    // where it stands (the tab opens at GAME_START); an operator's pick of a
    // line moves it.
    const QString event = anim_event_ ? anim_event_->currentText() : QString();
    // Called by hand since the signals are blocked; it brings the animation, effect and map lists
    // in line with the first assignment.
    _vyra_on_event_assignment_select();
    if (anim_event_) anim_event_->setCurrentText(event);
}

std::optional<EventAssignment> EmulatorTab::_vyra_selected_event_assignment() const {
    if (!event_list_) return std::nullopt;
    const auto items = event_list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const int row = event_list_->row(items.front());
    // Rejects the message lines: with an empty cache, row 0 is already out of range, so APPLY
    // EVENT asks for a selection.
    if (row < 0 || row >= static_cast<int>(event_cache_.size())) return std::nullopt;
    return event_cache_[static_cast<std::size_t>(row)];
}

void EmulatorTab::_vyra_on_event_assignment_select() {
    const auto a = _vyra_selected_event_assignment();
    if (!a) return;
    if (!a->event.empty() && anim_event_) anim_event_->setCurrentText(q(a->event));
    // An animation name may belong to either list, so the effects are searched when the animations
    // do not have it.
    if (!a->animation.empty() && !select_line(anim_list_, a->animation)) select_line(fx_list_, a->animation);
    select_line(map_list_, a->button_map);
}

void EmulatorTab::_vyra_apply_event_assignment() {
    const auto a = _vyra_selected_event_assignment();
    if (!a) {
        set_status("Select an event assignment first.");
        return;
    }
    // An assignment may leave its event or map blank; these defaults stand in, and a blank map
    // leaves the deck as it is.
    const std::string event = a->event.empty() ? "GAME_START" : a->event;
    const std::string animation = a->animation;
    const std::string button_map = a->button_map.empty() ? CURRENT_DECK : a->button_map;
    // The map is loaded before the animation starts. One that cannot be found is skipped, and the
    // animation still runs.
    if (!is_current_deck(button_map)) {
        const json controls = button_map_controls(button_map);
        if (!controls.empty()) {
            state_.modes.vyra_static_preview_lock = true;
            _load_controls_into_vexilon_preview(host_, controls, false, nullptr);
            Q_EMIT host_.events().deck_frame_changed(nullptr);
        }
    }
    // "None" in whatever case is a stored way of saying no animation, just like an empty name.
    if (!animation.empty() && to_upper(animation) != "NONE") {
        const json& library = animation_library();
        if (library.contains(animation)) {
            const json& seq = _animation_event_sequence(library, animation, event);
            // A sequence with steps takes precedence over the shared effect of that name, which
            // serves as the fallback below.
            if (seq.is_array() && !seq.empty()) {
                Q_EMIT host_.events().animation_sequence_requested(seq, event);
                set_status("Event " + event + ": sequence started (" + animation + ", " + button_map + ").");
                return;
            }
        }
        host_.effects()._apply_shared_effect(animation, true);
        set_status("Event " + event + ": applied " + animation + " (" + button_map + ").");
        return;
    }
    set_status("Event " + event + ": map applied (" + button_map + "), no animation.");
}

}  // namespace vx::app
