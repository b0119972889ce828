/*
 * Builds the card that lists button maps, effects, animations and the shown game's event
 * assignments, and puts the operator's choice on the deck. build() creates the widgets; the
 * refresh methods then fill them from the reference libraries, the shared effect catalogue and the
 * games database, and return at once while their list does not exist. Picking an assignment
 * selects its event, animation and map in the other controls, while the buttons read the
 * selections and act through the host. Two callbacks tie the card to its owner: one names the
 * shown game, the other plays an animation sequence. Rows of the event list and event_cache_ share
 * their index and must change together.
 */
#include "emulator_assets_card.hpp"

#include <algorithm>
#include <set>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "ModernButton.hpp"
#include "Theme.hpp"
#include "animation_records.hpp"
#include "emulator_widgets.hpp"
#include "event_bindings.hpp"
#include "external_game_files.hpp"
#include "fonts.hpp"
#include "game_library.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "shared_effects.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"
#include "whole_rows.hpp"

namespace vx::app {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A strict order for sorting that ignores case but never calls two different spellings equal:
// "Fade" and "fade" tie in lower case, and the raw text then puts "Fade" first.
bool less_ignoring_case(const std::string& a, const std::string& b) {
    const std::string la = to_lower(a), lb = to_lower(b);
    return la != lb ? la < lb : a < b;
}

// Accepts the deck's name in whatever case and with outer spaces, since assignments and libraries
// may spell it differently from the constant.
bool is_current_deck(const std::string& name) { return to_lower(trim(name)) == to_lower(CURRENT_DECK); }

// Makes a list of fixed height that holds one selected line at most; selected_text relies on that
// when it takes the front item.
QListWidget* list(QWidget* parent, int height, const std::string& fg, const QFont& font) {
    auto* l = new QListWidget(parent);
    l->setFixedHeight(height);
    l->setFont(font);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    l->setStyleSheet(QString("QListWidget { background: %1; color: %2; border: none; }")
                         .arg(q(color("BG")), q(fg)));
    keep_whole_rows(l);
    return l;
}

// Gives the text and not the item, because a refill deletes the items. No list and no selection
// look the same to the caller.
std::optional<std::string> selected_text(QListWidget* list) {
    if (!list) return std::nullopt;
    const auto items = list->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    return items.front()->text().toStdString();
}

// Selects the first line equal to `value` ignoring case; false when none.
bool select_line(QListWidget* list, const std::string& value) {
    if (!list) return false;
    const std::string needle = to_lower(trim(value));
    for (int i = 0; i < list->count(); ++i) {
        if (to_lower(trim(list->item(i)->text().toStdString())) != needle) continue;
        // Keeps the list's selection signal from firing, so following an assignment is not taken
        // for a new pick.
        const QSignalBlocker block(list);
        list->clearSelection();
        list->item(i)->setSelected(true);
        // With the Current flag this moves the current row and leaves the selection to
        // setSelected.
        list->setCurrentRow(i, QItemSelectionModel::Current);
        list->scrollToItem(list->item(i));
        return true;
    }
    return false;
}

// Keeps the operator's selection across a refresh when its text is still listed, spelt exactly the
// same. `prefer` is the start value for a list without a selection, and the first line is the last
// resort.
void refill(QListWidget* list, const std::vector<std::string>& items,
            const std::optional<std::string>& prefer = std::nullopt) {
    if (!list) return;
    // Taken as a copy before the clear, after which the selected item no longer exists.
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
    // With "Fade" selected and new items "Blink", "Fade", "Wave", the pick stays "Fade". With
    // nothing selected and no `prefer`, it is "Blink".
    const std::string want = before ? *before : prefer.value_or(items.front());
    bool found = false;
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

}  // namespace

// Both callbacks are called later without a test for being empty, so the owner has to pass real
// ones.
EmulatorAssetsCard::EmulatorAssetsCard(TabHost& host, ShownGame shown_game, StartSequence start_sequence)
    : host_(host), state_(host.model()), shown_game_(std::move(shown_game)), start_sequence_(std::move(start_sequence)) {}

QListWidget* EmulatorAssetsCard::vyra_map_listbox() const { return map_list_; }
QListWidget* EmulatorAssetsCard::vyra_fx_listbox() const { return fx_list_; }
QListWidget* EmulatorAssetsCard::vyra_anim_lib_list() const { return anim_list_; }
QComboBox* EmulatorAssetsCard::vyra_anim_event() const { return anim_event_; }
QListWidget* EmulatorAssetsCard::vyra_event_assign_listbox() const { return event_list_; }
QLabel* EmulatorAssetsCard::vyra_fx_status() const { return fx_status_; }

// Creates the widgets and connects them but leaves the lists empty; a refresh has to follow. The
// handlers capture the card itself, so it must live as long as the widgets under `parent`.
QWidget* EmulatorAssetsCard::build(QWidget* parent) {
    auto* c = emulator_card(parent, "vyra_assets_card");
    auto* col = new QVBoxLayout(c);
    col->setContentsMargins(10, 6, 10, 6);
    col->setSpacing(3);
    col->addWidget(emulator_caption(c, "ASSETS & EVENT ASSIGNMENTS", color("FX"), 9));

    auto* columns = new QHBoxLayout();
    const QFont list_font = make_font(UI_FAMILY, 9);
    // `target` is a reference to the member, a QPointer, which turns null when Qt deletes the
    // widget; the null tests in the other methods depend on it. The layout is returned so that the
    // caller can put its buttons under the list.
    auto column = [&](const char* title, QPointer<QListWidget>& target) {
        auto* box = new QVBoxLayout();
        box->setSpacing(2);
        box->addWidget(emulator_caption(c, title, color("TEXT_DIM"), 8));
        target = list(c, 88, "#DDD", list_font);
        box->addWidget(target);
        columns->addLayout(box, 1);
        return box;
    };
    column("BUTTON MAPS", map_list_)->addWidget(emulator_button(c, "LOAD MAP", 10, [this] { _vyra_apply_button_map_selection(); }));
    column("EFFECTS", fx_list_)->addWidget(emulator_button(c, "APPLY FX", 9, [this] { _vyra_apply_effect_selection(); }));
    auto* anim_col = column("ANIMATIONS", anim_list_);
    auto* anim_row = new QHBoxLayout();
    anim_row->addWidget(emulator_caption(c, "Event", color("TEXT_DIM"), 8, false));
    anim_event_ = new QComboBox(c);
    anim_event_->setEditable(false);
    anim_event_->setFont(make_font(MONO_FAMILY, 8));
    anim_event_->setMinimumContentsLength(12);
    // The events have to be in the box before the next line, as a box that is not editable accepts
    // a text only if it is among its items.
    for (const auto& e : _gm_known_events()) anim_event_->addItem(q(e));
    anim_event_->setCurrentText("GAME_START");
    anim_row->addWidget(anim_event_);
    anim_row->addWidget(emulator_button(c, "APPLY ANIM", 10, [this] { _vyra_apply_animation_selection(); }));
    anim_col->addLayout(anim_row);
    col->addLayout(columns);

    auto* box = new QGroupBox(" EVENT ASSIGNMENTS (SELECTED GAME) ", c);
    box->setFont(make_font(UI_FAMILY, 8, "bold"));
    box->setStyleSheet(QString("QGroupBox { color: %1; }").arg(q(color("TEXT_DIM"))));
    auto* box_row = new QHBoxLayout(box);
    box_row->setContentsMargins(4, 2, 4, 2);
    event_list_ = list(box, 62, "#DDD", make_font(MONO_FAMILY, 8));
    // With `box` as the context, Qt drops the connection when the box is destroyed.
    QObject::connect(event_list_, &QListWidget::itemSelectionChanged, box,
                     [this] { emulator_handler("event assignments", [this] { _vyra_on_event_assignment_select(); }); });
    // A click on the line the list highlighted by itself picks it as well.
    QObject::connect(event_list_, &QListWidget::itemClicked, box,
                     [this] { emulator_handler("event assignments", [this] { _vyra_on_event_assignment_select(); }); });
    box_row->addWidget(event_list_, 1);
    auto* box_buttons = new QVBoxLayout();
    box_buttons->addWidget(emulator_button(box, "APPLY EVENT", 10, [this] { _vyra_apply_event_assignment(); }, "P1", "#000000"));
    // Reads the sources of the four lists again, not just the assignments next to the button.
    box_buttons->addWidget(emulator_button(box, "REFRESH", 9, [this] { _vyra_refresh_emulator_assets_panel(); }));
    box_row->addLayout(box_buttons);
    col->addWidget(box);

    // Starts empty and is filled by set_status, which the actions use to report what they did.
    fx_status_ = emulator_caption(c, "", color("TEXT_DIM"), 8, false);
    col->addWidget(fx_status_);
    return c;
}

void EmulatorAssetsCard::set_status(const std::string& text) {
    if (fx_status_) fx_status_->setText(q(text));
}

// An empty object stands for no libraries, an unknown answer or a map without controls; callers
// test empty() and need not know which.
json EmulatorAssetsCard::button_map_controls(const std::string& name) const {
    ReferenceLibraries* libs = host_.libraries();
    if (!libs) return json::object();
    json controls = libs->_workstation_button_map_controls(name);
    return controls.is_object() ? controls : json::object();
}

const json& EmulatorAssetsCard::animation_library() const {
    // A static object, so the returned reference stays valid when there is no library to refer to.
    static const json none = json::object();
    ReferenceLibraries* libs = host_.libraries();
    return libs && libs->animation_library.is_object() ? libs->animation_library : none;
}

// --- the buttons ---

void EmulatorAssetsCard::_vyra_apply_effect_selection() {
    // Cleared ahead of the checks, so the still preview is unlocked even when the press finds no
    // effect to apply.
    state_.modes.vyra_static_preview_lock = false;
    const auto label = selected_text(fx_list_);
    if (!label || trim(*label).empty()) return;
    host_.effects()._apply_shared_effect(*label, true);
}

void EmulatorAssetsCard::_vyra_apply_button_map_selection() {
    const auto name = selected_text(map_list_);
    if (!name) {
        set_status("Select a button map first.");
        return;
    }
    const std::string map_name = trim(*name);
    if (map_name.empty()) return;
    // The deck has no entry in the map library, so it must be caught before the lookup, which
    // would report it as not found.
    if (is_current_deck(map_name)) {
        Q_EMIT host_.events().deck_frame_changed(nullptr);
        set_status("Loaded map: Current Deck.");
        return;
    }
    const json controls = button_map_controls(map_name);
    // Leaves the preview as it was when there is nothing to show.
    if (controls.empty()) {
        set_status("Button map not found: " + map_name);
        return;
    }
    show_deck_preview(host_, controls);
    set_status("Loaded map: " + map_name + ".");
}

void EmulatorAssetsCard::_vyra_apply_animation_selection() {
    state_.modes.vyra_static_preview_lock = false;
    const auto selected = selected_text(anim_list_);
    if (!selected) {
        set_status("Select an animation first.");
        return;
    }
    const std::string name = trim(*selected);
    if (name.empty()) return;
    // Falls back to the event that build() preselects.
    const std::string event = anim_event_ ? anim_event_->currentText().toStdString() : "GAME_START";
    const json& library = animation_library();
    // The name is looked up exactly as listed, case included. Names from the shared catalogue that
    // the library does not have go straight to the effect below.
    if (library.contains(name)) {
        const json& seq = _animation_event_sequence(library, name, event);
        if (seq.is_array() && !seq.empty()) {
            // The owner's callback plays the steps. A sequence of 12 steps for "Wave" reports
            // "Wave: GAME_START sequence started (12 steps)."
            start_sequence_(seq, event);
            set_status(name + ": " + event + " sequence started (" + std::to_string(seq.size()) + " steps).");
            return;
        }
    }
    host_.effects()._apply_shared_effect(name, true);
    set_status("Preview started: " + name);
}

// --- the lists ---

void EmulatorAssetsCard::_vyra_refresh_emulator_assets_panel() {
    // Keep the assignments last. Their first line is highlighted and looked up in the three lists
    // above, and an earlier call would search the old lines.
    _vyra_refresh_button_map_list();
    _vyra_refresh_effect_list();
    _vyra_refresh_animation_list();
    _vyra_refresh_event_assignment_list();
}

void EmulatorAssetsCard::_vyra_refresh_button_map_list() {
    if (!map_list_) return;
    // Seeded with the deck, so the list has a line even without libraries. Library maps follow in
    // the order the library gives them.
    std::vector<std::string> items{CURRENT_DECK};
    if (ReferenceLibraries* libs = host_.libraries())
        for (const auto& name : libs->_workstation_button_map_choices())
            if (!trim(name).empty() && !is_current_deck(name)) items.push_back(name);
    // The deck is preferred when no map was selected, so LOAD MAP does not start on a library map.
    refill(map_list_, items, std::string(CURRENT_DECK));
}

void EmulatorAssetsCard::_vyra_refresh_effect_list() {
    if (!fx_list_) return;
    std::vector<std::string> items;
    for (const auto& entry : _get_shared_effect_catalog(&state_.effects.preset_map))
        if (entry.is_effect() && !entry.label.empty()) items.push_back(entry.label);
    // The catalogue's own order is replaced by one that ignores case, so "blink" sorts before
    // "Wave".
    std::stable_sort(items.begin(), items.end(), less_ignoring_case);
    refill(fx_list_, items);
}

void EmulatorAssetsCard::_vyra_refresh_animation_list() {
    if (!anim_list_) return;
    std::vector<std::string> items;
    std::set<std::string> seen;
    // `seen` holds lower-case names while `items` keeps the spelling as first met. The insert
    // fails for a name already there, which makes it the test for duplicates too.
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
    // This sort decides which spelling is met first when two library keys differ only in case; the
    // later sort orders the merged list for display.
    std::stable_sort(library_names.begin(), library_names.end(), less_ignoring_case);
    for (const auto& name : library_names) add(name);
    std::stable_sort(items.begin(), items.end(), less_ignoring_case);
    refill(anim_list_, items);
}

// Finds the record and leaves the display to show_event_assignments. An absent key asks the owner
// for the shown game, while an empty one means that no game is to be shown.
void EmulatorAssetsCard::_vyra_refresh_event_assignment_list(const std::optional<std::string>& rom_key) {
    if (!event_list_) return;
    std::optional<std::string> rom;
    if (rom_key) {
        if (!rom_key->empty()) rom = *rom_key;
    } else {
        rom = shown_game_();
        // An empty name from the owner counts as no game too, so it is not looked up in the
        // database.
        if (rom && rom->empty()) rom.reset();
    }
    // A record kept under another case of the key is the game's.
    show_event_assignments(rom ? std::optional<json>(_db_entry(state_.games.db(), *rom).first) : std::nullopt);
}

// Shows the assignments of a given record. Nullopt means no game and asks for a selection; a
// record without assignments gets a different message.
void EmulatorAssetsCard::show_event_assignments(const std::optional<json>& record) {
    if (!event_list_) return;
    {
        const QSignalBlocker block(event_list_);
        event_list_->clear();
    }
    // Cleared before the early returns, so that a message line never stands over the assignments
    // of the game shown before.
    event_cache_.clear();
    if (!record) {
        const QSignalBlocker block(event_list_);
        event_list_->addItem("Select a game to view event assignments.");
        return;
    }
    // The list works on a copy: showing a game must not change its stored
    // record.
    event_cache_ = vyra_event_assignments(*record);
    // Lasts until the function ends and keeps the highlight of the first line from reaching the
    // handler connected in build().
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
    // Runs the handler directly because the list is silent here. It may move the Event box, which
    // is why the text is saved before and put back after.
    _vyra_on_event_assignment_select();
    if (anim_event_) anim_event_->setCurrentText(event);
}

std::optional<EventAssignment> EmulatorAssetsCard::_vyra_selected_event_assignment() const {
    if (!event_list_) return std::nullopt;
    const auto items = event_list_->selectedItems();
    if (items.isEmpty()) return std::nullopt;
    const int row = event_list_->row(items.front());
    // The message lines have a row but no cached assignment: row 0 against a cache of size 0 gives
    // nullopt.
    if (row < 0 || row >= static_cast<int>(event_cache_.size())) return std::nullopt;
    return event_cache_[static_cast<std::size_t>(row)];
}

void EmulatorAssetsCard::_vyra_on_event_assignment_select() {
    const auto a = _vyra_selected_event_assignment();
    if (!a) return;
    // A blank event leaves the box alone, and so does one the box does not list.
    if (!a->event.empty() && anim_event_) anim_event_->setCurrentText(q(a->event));
    // Tries the animations first and the effects only on a miss, so a name found in both lists is
    // selected in the first.
    if (!a->animation.empty() && !select_line(anim_list_, a->animation)) select_line(fx_list_, a->animation);
    // The result is ignored: a map that is not listed leaves the earlier map selected.
    select_line(map_list_, a->button_map);
}

// Applies the cached assignment itself, not what the other lists show, so a different pick made
// there since does not count.
void EmulatorAssetsCard::_vyra_apply_event_assignment() {
    const auto a = _vyra_selected_event_assignment();
    if (!a) {
        set_status("Select an event assignment first.");
        return;
    }
    const std::string event = a->event.empty() ? "GAME_START" : a->event;
    const std::string animation = a->animation;
    const std::string button_map = a->button_map.empty() ? CURRENT_DECK : a->button_map;
    // Loads the map's controls first and then signals the new frame, so the redraw finds them in
    // place. Without a usable map the deck keeps its controls and the animation part still runs.
    if (!is_current_deck(button_map)) {
        const json controls = button_map_controls(button_map);
        if (!controls.empty()) {
            state_.modes.vyra_static_preview_lock = true;
            _load_controls_into_vexilon_preview(host_, controls, false, nullptr);
            Q_EMIT host_.events().deck_frame_changed(nullptr);
        }
    }
    // An assignment can name no animation by a blank or by "none" in whatever case; it then ends
    // after the map.
    if (!animation.empty() && to_upper(animation) != "NONE") {
        const json& library = animation_library();
        if (library.contains(animation)) {
            const json& seq = _animation_event_sequence(library, animation, event);
            // Steps stored for this event are preferred. Without them the name is applied as a
            // shared effect, which needs no library entry.
            if (seq.is_array() && !seq.empty()) {
                start_sequence_(seq, event);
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
