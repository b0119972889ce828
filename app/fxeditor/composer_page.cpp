/*
 * Lets the operator compose animations as lists of steps per event, from a catalogue of assets.
 * The lists show rows derived from the animation library, and the edit fields live in the tab's
 * model; a listener on that model refreshes the steps or assets when the event, search or filter
 * changes. Edits are computed by the fx functions, which return a ComposerOutcome, and finish()
 * turns it into refreshed lists, a selection, a save and messages. build() registers the lists by
 * name, so it has to run before start() connects their signals.
 */
#include "composer_page.hpp"

#include <algorithm>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QListWidget>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "Theme.hpp"
#include "FxEditorTab.hpp"
#include "asset_manager_page.hpp"
#include "button_assignments.hpp"
#include "button_map_loader.hpp"
#include "fx_controls.hpp"
#include "fx_quick_test.hpp"
#include "modulation_panel.hpp"
#include "sound_preview.hpp"
#include "TabHost.hpp"
#include "animation_records.hpp"
#include "animation_save.hpp"
#include "event_bindings.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "shared_effects.hpp"
#include "vx/text.hpp"

namespace vx::app {

using namespace fxui;

namespace {

// Goes by the selected items and not by currentRow(), because a list can have a current row with
// nothing selected. A missing list counts as having no selection.
int selected_row(const QListWidget* l) {
    if (!l) return -1;
    const auto items = l->selectedItems();
    return items.empty() ? -1 : l->row(items.front());
}

// Selects one row (or none) without the list's selection handlers hearing it.
void select_row(QListWidget* l, int row) {
    if (!l) return;
    QSignalBlocker block(l);
    l->clearSelection();
    // The selection is already cleared at this point, so a negative or too large row means "select
    // nothing".
    if (row < 0 || row >= l->count()) return;
    l->setCurrentRow(row);
    // Whether setCurrentRow() also selects depends on the list's selection mode, so the item is
    // selected explicitly.
    l->item(row)->setSelected(true);
    l->scrollToItem(l->item(row));
}

void fill(QListWidget* l, const std::vector<std::string>& rows) {
    if (!l) return;
    // The same rows stay as they are, with the operator's place in them.
    if (l->count() == static_cast<int>(rows.size())) {
        // Finds the first row that differs. With three old and three new rows that differ only in
        // the second, `i` stops at 1 and the list is rebuilt; only a full match leaves it
        // untouched.
        int i = 0;
        while (i < l->count() && l->item(i)->text() == q(rows[static_cast<std::size_t>(i)])) ++i;
        if (i == l->count()) return;
    }
    // A rebuild loses the selection, and the blocker keeps the handlers from hearing of it.
    // Callers that want a row selected must select it afterwards.
    QSignalBlocker block(l);
    l->clear();
    for (const auto& r : rows) l->addItem(q(r));
}

// The stored list of exactly `event`, or nothing.
const json* stored_steps(const json& library, const std::string& name, const std::string& event) {
    // Each level is checked before going deeper, so a record of an unexpected JSON type gives null
    // instead of an exception.
    if (!library.is_object()) return nullptr;
    auto rec = library.find(name);
    if (rec == library.end() || !rec->is_object()) return nullptr;
    auto events = rec->find("events");
    if (events == rec->end() || !events->is_object()) return nullptr;
    auto steps = events->find(event);
    if (steps == events->end() || !steps->is_array()) return nullptr;
    // Points into `library` itself, so the result must not be kept across an edit of the library.
    return &*steps;
}

}  // namespace

ComposerPage::ComposerPage(FxEditorTab& tab, TabHost& host) : tab_(tab), host_(host) {}

// The listener and the slots hold `this`, so all of them have to go before the page does. Deleting
// context_ cuts every connection made with it as context, and deleting a null pointer is harmless.
ComposerPage::~ComposerPage() {
    if (listener_) tab_.model().unlisten(listener_);
    delete context_.data();
    delete anim_timer_.data();
}

void ComposerPage::start() {
    // A rebuilt tab binds its new lists: the old connections go.
    if (listener_) tab_.model().unlisten(listener_);
    delete context_.data();
    delete anim_timer_.data();
    // Has no parent, so this class has to delete it. It serves as the context of all connections
    // made below, which lets a later start() or the destructor drop them together.
    context_ = new QObject();
    listener_ = tab_.model().listen([this](const std::string& key, const json&) { on_value_written(key); });

    if (QListWidget* l = list("composer_anim_list"))
        QObject::connect(l, &QListWidget::itemSelectionChanged, context_, [this] {
            // Refreshes set this flag while they refill the list and restore its row, so only a
            // choice by the operator gets through.
            if (anim_select_sync) return;
            guarded("composer animation choice", [&] { _fx_editor_composer_anim_select(); });
        });
    // There is no sync flag for the steps: fill() and select_row() block the list's signals
    // themselves, so changes made by the page do not come back here.
    if (QListWidget* l = list("composer_step_list"))
        QObject::connect(l, &QListWidget::itemSelectionChanged, context_,
                         [this] { guarded("composer step choice", [&] { _fx_editor_composer_step_select(); }); });
    if (QListWidget* l = list("asset_list")) {
        QObject::connect(l, &QListWidget::itemSelectionChanged, context_, [this] {
            if (asset_select_sync) return;
            guarded("composer asset choice", [&] { _fx_editor_composer_asset_select(); });
        });
        QObject::connect(l, &QListWidget::itemDoubleClicked, context_, [this](QListWidgetItem*) {
            guarded("composer asset preview", [&] { _fx_editor_composer_preview_selected_asset(); });
        });
        // Qt has separate codes for the main Return key and the keypad's Enter. The widget context
        // limits both to the time the list itself has the focus, so pressing Return in the search
        // field does not add an asset.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* add = new QShortcut(QKeySequence(key), l);
            add->setContext(Qt::WidgetShortcut);
            QObject::connect(add, &QShortcut::activated, context_,
                             [this] { guarded("composer asset add", [&] { _fx_editor_composer_add_selected_asset(); }); });
        }
    }
    QObject::connect(&host_.events(), &AppEvents::libraries_changed, context_, [this](const std::string&) {
        guarded("composer reference refresh", [&] { on_libraries_changed(); });
    });

    // The listener hears only later writes, so the lists are filled here once for the values the
    // model already has.
    _fx_editor_refresh_asset_cards();
    _fx_editor_refresh_animation_library();
}

// ---------------------------------------------------------------- page

void ComposerPage::build(QWidget* page) {
    FxControls& ui = tab_.controls();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* name_row_w = new QWidget(page);
    auto* name_row = row_of(name_row_w);
    name_row->addWidget(caption(name_row_w, "Animation"));
    name_row->addWidget(ui.entry(name_row_w, "anim_name_var", 0), 1);
    name_row->addWidget(button(name_row_w, "NEW", Role::neutral, [this] { _fx_editor_new_animation_draft(); }));
    name_row->addWidget(button(name_row_w, "SAVE", Role::confirm, [this] { _fx_editor_save_animation(); }));
    name_row->addWidget(button(name_row_w, "DELETE", Role::stop, [this] { _fx_editor_delete_animation(); }));
    layout->addWidget(name_row_w);

    // The animations on the left; on the right the event, with its steps
    // beside the assets to add. Each list gives way to whole rows when the
    // window is short.
    auto* columns = new QWidget(page);
    auto* grid = new QGridLayout(columns);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 3);
    grid->addWidget(caption(columns, "Animations"), 0, 0, Qt::AlignBottom);
    auto* anim_list = new QListWidget(columns);
    // The name given here is how list() finds the widget later; without it start() and the
    // refreshes would skip this list.
    ui.remember("composer_anim_list", anim_list);
    host_.theme()._apply_listbox_theme(anim_list, "fx_editor");
    host_.theme()._style_scrollbar(anim_list->verticalScrollBar());
    list_rows(anim_list, 3, 92);
    // Spans grid rows 1 and 2, as the step list does, because the third column uses these rows for
    // the search line and the asset list below it.
    grid->addWidget(anim_list, 1, 0, 2, 1);

    auto* event_row_w = new QWidget(columns);
    auto* event_row = row_of(event_row_w);
    event_row->addWidget(caption(event_row_w, "Event"));
    event_row->addWidget(ui.combo(event_row_w, "event_type_var", _gm_known_events(), 14), 1);
    event_row->addWidget(caption(event_row_w, "Asset"));
    event_row->addWidget(ui.entry(event_row_w, "asset_selected_var", 18, true), 1);
    event_row->addWidget(caption(event_row_w, "Dur"));
    event_row->addWidget(ui.entry(event_row_w, "event_dur_var", 6));
    grid->addWidget(event_row_w, 0, 1, 1, 2);
    auto* step_list = new QListWidget(columns);
    ui.remember("composer_step_list", step_list);
    host_.theme()._apply_listbox_theme(step_list, "fx_editor");
    host_.theme()._style_scrollbar(step_list->verticalScrollBar());
    list_rows(step_list, 3, 92);
    grid->addWidget(step_list, 1, 1, 2, 1);

    auto* search_row_w = new QWidget(columns);
    auto* search_row = row_of(search_row_w);
    search_row->addWidget(ui.entry(search_row_w, "asset_search_var", 0, false, true), 1);
    search_row->addWidget(ui.combo(search_row_w, "asset_filter_var", {"all", "animations", "effects"}, 10));
    grid->addWidget(search_row_w, 1, 2);
    auto* asset_list = new QListWidget(columns);
    ui.remember("asset_list", asset_list);
    host_.theme()._apply_listbox_theme(asset_list, "fx_editor");
    host_.theme()._style_scrollbar(asset_list->verticalScrollBar());
    list_rows(asset_list, 3, 66);
    grid->addWidget(asset_list, 2, 2);
    layout->addWidget(columns);

    // The asset's actions, and right-aligned the step's.
    auto* actions_w = new QWidget(page);
    auto* actions = row_of(actions_w);
    actions->addWidget(button(actions_w, "PREVIEW", Role::preview, [this] { _fx_editor_composer_preview_selected_asset(); }));
    actions->addWidget(button(actions_w, "STOP", Role::stop, [this] { tab_.quick_test()._fx_editor_stop_preview(); }));
    actions->addWidget(button(actions_w, "ADD", Role::confirm, [this] { _fx_editor_composer_add_selected_asset(); }));
    actions->addStretch(1);
    actions->addWidget(button(actions_w, "ADD/UPDATE", Role::confirm, [this] { _fx_editor_add_or_update_animation_step(); }));
    actions->addWidget(button(actions_w, "REMOVE", Role::stop, [this] { _fx_editor_remove_animation_step(); }));
    actions->addWidget(button(actions_w, "UP", Role::neutral, [this] { _fx_editor_move_animation_step(-1); }));
    actions->addWidget(button(actions_w, "TRIGGER", Role::preview, [this] { _fx_editor_trigger_event_preview(); }));
    actions->addWidget(button(actions_w, "OFF", Role::stop, [this] { tab_.quick_test()._fx_editor_stop_preview(); }));
    layout->addWidget(actions_w);

    auto* bench = panel(page, " BUTTON WORKBENCH ", "TEXT_DIM", 8);
    auto* bench_layout = new QVBoxLayout(bench);
    bench_layout->setContentsMargins(6, 2, 6, 4);
    bench_layout->addWidget(tab_.map_loader().build(bench, "composer_profile_value_combo", true));
    layout->addWidget(bench);
    layout->addWidget(tab_.assignments().build(page));
    layout->addStretch(1);
}

// ---------------------------------------------------------------- state

json& ComposerPage::animation_library() {
    // Edits go straight into the shared library when the host has one, and otherwise into a
    // library owned by the page. Fetch the reference anew for each action instead of storing it,
    // as the answer depends on what the host has at that moment.
    if (ReferenceLibraries* libs = host_.libraries()) return libs->animation_library;
    return own_library_;
}

std::string ComposerPage::selected_animation_name() const { return selected_animation_name_; }

void ComposerPage::set_selected_animation_name(const std::string& name) { selected_animation_name_ = name; }

// Gives null when the control is missing or of another type; the helpers above accept that.
QListWidget* ComposerPage::list(const char* key) const { return qobject_cast<QListWidget*>(tab_.control(key)); }

std::string ComposerPage::text(const std::string& key) const { return value_text(tab_.model().get(key)); }

void ComposerPage::set_status(const std::string& status) { tab_.model().set("composer_status_var", status); }

std::vector<std::string> ComposerPage::catalogue_labels() const {
    return app::_get_shared_effect_options(&host_.model().effects.preset_map);
}

// Reacts to writes from any source, whether a widget or code. Clearing anim_preview_active is also
// what stops the step timer, so ending a preview needs no direct call into this page. The timer
// may not exist yet, hence the test of anim_timer_.
void ComposerPage::on_value_written(const std::string& key) {
    if (key == "event_type_var") guarded("composer event", [&] { _fx_editor_refresh_animation_steps(); });
    else if (key == "asset_search_var" || key == "asset_filter_var")
        guarded("composer asset search", [&] { _fx_editor_refresh_asset_cards(); });
    else if (key == "anim_preview_active" && !tab_.model().flag("anim_preview_active") && anim_timer_)
        anim_timer_->stop();
}

void ComposerPage::on_libraries_changed() {
    // The step asset falls back to the catalogue's first label when it names
    // anything else; the Asset field keeps what the operator chose, and
    // ADD/UPDATE stores that.
    const auto labels = catalogue_labels();
    // If event_anim_var holds a label that is not in the catalogue, it is replaced by
    // labels.front(). An empty catalogue leaves it alone, as there is nothing to fall back to.
    if (!labels.empty() && std::find(labels.begin(), labels.end(), text("event_anim_var")) == labels.end())
        tab_.model().set("event_anim_var", labels.front());
    // Passes false so that hearing of a library change does not start a workstation sync from
    // here.
    _fx_editor_refresh_animation_library(false);
}

// ---------------------------------------------------------------- lists

void ComposerPage::_fx_editor_refresh_animation_library(bool sync_index) {
    // The order matters: the animation list is filled first, then the edited name is settled, and
    // only then can its row be selected and its steps listed. The assets come last because library
    // animations are among their entries.
    json& lib = animation_library();
    QListWidget* anims = list("composer_anim_list");
    anim_select_sync = true;
    fill(anims, fx::animation_names(lib));
    anim_select_sync = false;
    std::string edited = selected_animation_name();
    // A name that has left the library is dropped, and the typed name takes its place if it
    // exists. With "A" edited but gone and "B" typed and stored, "B" becomes the edited animation;
    // if "B" is not stored either, nothing is edited.
    if (!edited.empty() && !(lib.is_object() && lib.contains(edited))) {
        edited.clear();
        selected_animation_name_ = "";
    }
    if (edited.empty()) {
        const std::string typed = trim(text("anim_name_var"));
        if (!typed.empty() && lib.is_object() && lib.contains(typed)) {
            edited = typed;
            selected_animation_name_ = typed;
        }
    }
    _fx_editor_sync_animation_listbox(anims, edited);
    _fx_editor_refresh_animation_steps();
    if (ReferenceLibraries* libs = host_.libraries(); libs && sync_index)
        guarded("workstation library sync", [&] { libs->_sync_workstation_library(); });
    if (tab_.control("lib_list")) guarded("FX assets refresh", [&] { tab_.assets().request_assets_refresh(); });
    _fx_editor_refresh_asset_cards();
}

// Brings the list's row in line with `name`, and returns early when they already agree so that the
// scroll position is not disturbed.
void ComposerPage::_fx_editor_sync_animation_listbox(QListWidget* l, const std::string& name) {
    if (!l) return;
    const int row = selected_row(l);
    if (row < 0 && name.empty()) return;
    if (row >= 0 && l->item(row)->text().toStdString() == name) return;
    anim_select_sync = true;
    // Stays -1 for an empty or unknown name, which makes select_row() clear the selection.
    int wanted = -1;
    for (int i = 0; i < l->count() && wanted < 0; ++i)
        if (l->item(i)->text().toStdString() == name) wanted = i;
    select_row(l, wanted);
    anim_select_sync = false;
}

void ComposerPage::_fx_editor_select_animation(const std::string& name) {
    const json& lib = animation_library();
    if (name.empty() || !lib.is_object() || !lib.contains(name)) return;
    // Both the edited name and the name field have to match before the call is skipped. If the
    // operator has typed something else, selecting the same animation again restores the field.
    if (name == selected_animation_name() && text("anim_name_var") == name) return;
    // Set before the redraws below, since the step refresh reads the edited name from here.
    selected_animation_name_ = name;
    tab_.model().set("anim_name_var", name);
    _fx_editor_sync_animation_listbox(list("composer_anim_list"), name);
    tab_.modulation()._fx_editor_draw_timeline();
    _fx_editor_refresh_animation_steps();
    set_status("Editing animation '" + name + "'.");
}

void ComposerPage::_fx_editor_composer_anim_select() {
    QListWidget* l = list("composer_anim_list");
    const int row = selected_row(l);
    if (row < 0) return;
    _fx_editor_select_animation(l->item(row)->text().toStdString());
}

// steps_ holds the row texts together with the map from row to stored index. Replace both in one
// go with the list, or a selected row would point at the wrong stored step. The selection may be
// lost here, and restoring it is up to the caller.
void ComposerPage::_fx_editor_refresh_animation_steps() {
    steps_ = fx::step_rows(animation_library(), selected_animation_name(), text("event_type_var"));
    fill(list("composer_step_list"), steps_.rows);
}

// Translates the visible row into the position in the stored list: with index_map {0, 2}, row 1
// gives 2. A row beyond the map gives nothing, the same as no selection.
std::optional<std::size_t> ComposerPage::_fx_editor_selected_step_index() const {
    const int row = selected_row(list("composer_step_list"));
    if (row < 0 || static_cast<std::size_t>(row) >= steps_.index_map.size()) return std::nullopt;
    return steps_.index_map[static_cast<std::size_t>(row)];
}

// The reverse of _fx_editor_selected_step_index(): with index_map {0, 2}, stored step 2 selects
// row 1. A stored step without a row, or no step at all, clears the selection.
void ComposerPage::select_step_row(std::optional<std::size_t> stored) {
    int row = -1;
    if (stored)
        for (std::size_t r = 0; r < steps_.index_map.size() && row < 0; ++r)
            if (steps_.index_map[r] == *stored) row = static_cast<int>(r);
    select_row(list("composer_step_list"), row);
}

// Copies the chosen step into the asset and duration fields, so that ADD/UPDATE starts from its
// values.
void ComposerPage::_fx_editor_composer_step_select() {
    const std::string edited = selected_animation_name();
    const auto index = _fx_editor_selected_step_index();
    if (edited.empty() || !index) return;
    // Looks only under exactly the chosen event and checks the index again, because the rows come
    // from an earlier refresh and the stored list may have become shorter.
    const json* steps = stored_steps(animation_library(), edited, text("event_type_var"));
    if (!steps || *index >= steps->size()) return;
    // Taken as a copy, so the model writes below cannot affect it. An entry that is not an object
    // is read as an empty one: the asset field stays as it is and the duration becomes 1.0.
    const json step = (*steps)[*index].is_object() ? (*steps)[*index] : json::object();
    const json anim = step.value("anim", json());
    if (anim.is_string() && !anim.get<std::string>().empty()) _fx_editor_set_selected_asset(anim.get<std::string>(), true);
    const json dur = step.value("duration", json());
    // A duration stored as text, such as "2", is not a number and also shows as 1.0.
    tab_.model().set("event_dur_var", dur.is_number() ? dur.get<double>() : 1.0);
}

std::vector<fx::AssetEntry> ComposerPage::_fx_editor_asset_entries() const {
    // animation_library() is non-const because it hands out an editable reference; the cast lets
    // this const method use the same lookup.
    return fx::_fx_editor_asset_entries(catalogue_labels(), const_cast<ComposerPage*>(this)->animation_library());
}

// Rebuilds the filtered rows and then marks the chosen asset again. If the search hides it, no row
// is selected, but asset_selected_var keeps the name and it can still be added or previewed.
void ComposerPage::_fx_editor_refresh_asset_cards() {
    assets_ = fx::asset_rows(_fx_editor_asset_entries(), text("asset_search_var"), text("asset_filter_var"));
    QListWidget* l = list("asset_list");
    asset_select_sync = true;
    fill(l, assets_.rows);
    const std::string chosen = text("asset_selected_var");
    int row = -1;
    // Compares labels, not the row texts, because assets_ keeps the two apart; the first match
    // wins.
    for (std::size_t i = 0; i < assets_.labels.size() && row < 0; ++i)
        if (assets_.labels[i] == chosen) row = static_cast<int>(i);
    select_row(l, row);
    asset_select_sync = false;
}

std::optional<std::string> ComposerPage::_fx_editor_selected_asset_name() const {
    return fx::asset_name_of_row(assets_, selected_row(list("asset_list")));
}

// Writes both names, since ADD/UPDATE passes both on. A choice made in the list itself passes
// false for `refresh_list`, as the row is already selected there; other callers pass true so that
// the list follows.
void ComposerPage::_fx_editor_set_selected_asset(const std::string& name, bool refresh_list) {
    tab_.model().set("event_anim_var", name);
    tab_.model().set("asset_selected_var", name);
    if (refresh_list) _fx_editor_refresh_asset_cards();
}

void ComposerPage::_fx_editor_composer_asset_select() {
    if (asset_select_sync) return;
    if (auto name = _fx_editor_selected_asset_name()) _fx_editor_set_selected_asset(*name, false);
}

// ---------------------------------------------------------------- edits

void ComposerPage::finish(const fx::ComposerOutcome& o) {
    // An outcome with neither a change nor an animation is only a message: the box is shown if it
    // has a title, and the lists stay as they are.
    if (!o.changed && o.animation.empty()) {
        if (!o.box_title.empty()) host_.dialogs().information(o.box_title, o.box_text);
        return;
    }
    // Comes before the selection below, because a newly created animation must have its row in the
    // list before that row can be selected.
    if (o.changed) _fx_editor_refresh_animation_library();
    if (!o.animation.empty()) _fx_editor_select_animation(o.animation);
    // Needed even after a selection, because _fx_editor_select_animation() returns early when the
    // animation is already the edited one.
    _fx_editor_refresh_animation_steps();
    tab_.modulation()._fx_editor_draw_timeline();
    // Has to follow the refresh, which may have rebuilt the rows. An outcome without a step clears
    // the selection.
    select_step_row(o.step);
    // Holds copies of the texts and not a reference to `o`, so it stays valid if it is called
    // after finish() has returned.
    const auto told = [this, status = o.status, title = o.box_title, text = o.box_text] {
        if (!status.empty()) set_status(status);
        if (!title.empty()) host_.dialogs().information(title, text);
    };
    // A failed save leaves the change in memory; the operator learns it is
    // not on disk.
    if (o.changed) save_animations(host_, tab_.alive(), "Error", "Failed to save animation library:\n", told);
    else told();
}

void ComposerPage::_fx_editor_new_animation_draft() {
    const std::string typed = text("anim_name_var");
    const auto answer =
        host_.dialogs().ask_text("New Animation", "Animation name:", trim(typed).empty() ? "NewAnimation" : typed);
    // Cancelling gives no value, which is different from an empty answer: that one goes on to
    // fx::new_animation().
    if (!answer) return;
    const std::string name = trim(*answer);
    const json& lib = animation_library();
    bool open = false;
    if (!name.empty() && lib.is_object() && lib.contains(name)) {
        // Asked only when the name is taken. Declining ends the action with nothing changed, and
        // accepting passes `open` on so that the existing animation is opened.
        open = host_.dialogs().ask_yes_no("Animation Exists", "Animation '" + name + "' already exists.\n\nOpen it?");
        if (!open) return;
    }
    finish(fx::new_animation(animation_library(), name, open));
}

void ComposerPage::_fx_editor_save_animation() {
    finish(fx::save_animation(animation_library(), text("anim_name_var")));
}

void ComposerPage::_fx_editor_delete_animation() {
    json& lib = animation_library();
    const fx::ComposerOutcome check = fx::delete_check(lib, selected_animation_name(), text("anim_name_var"));
    // A title means the check refused the deletion; otherwise `animation` carries the name to
    // delete, which the operator still has to confirm.
    if (!check.box_title.empty()) {
        host_.dialogs().information(check.box_title, check.box_text);
        return;
    }
    const std::string name = check.animation;
    if (!host_.dialogs().ask_yes_no("Delete Animation", "Delete animation '" + name + "'?\n\nThis cannot be undone."))
        return;
    const fx::ComposerOutcome o = fx::delete_animation(lib, name);
    if (selected_animation_name() == name) selected_animation_name_ = "";
    // Cleared before finish(), whose refresh adopts a typed name that is still in the library and
    // would otherwise open another animation after the deletion.
    tab_.model().set("anim_name_var", "");
    finish(o);
}

// The stored index of the selected step goes along as the target. With no row selected there is
// none and the step is appended, which _fx_editor_composer_add_asset() relies on.
void ComposerPage::_fx_editor_add_or_update_animation_step() {
    finish(fx::add_or_update_step(animation_library(), text("anim_name_var"), text("event_type_var"),
                                  text("asset_selected_var"), text("event_anim_var"), tab_.model().get("event_dur_var"),
                                  _fx_editor_selected_step_index()));
}

void ComposerPage::_fx_editor_remove_animation_step() {
    finish(fx::remove_step(animation_library(), selected_animation_name(), text("event_type_var"),
                           _fx_editor_selected_step_index()));
}

// A negative direction moves the step towards the start; the UP button passes -1. The index is the
// stored one, so the move applies to the library's order and not to the visible rows.
void ComposerPage::_fx_editor_move_animation_step(int direction) {
    finish(fx::move_step(animation_library(), selected_animation_name(), text("event_type_var"),
                         _fx_editor_selected_step_index(), direction));
}

void ComposerPage::_fx_editor_composer_add_asset(const std::string& name) {
    _fx_editor_set_selected_asset(name, true);
    select_row(list("composer_step_list"), -1);  // ADD always appends
    _fx_editor_add_or_update_animation_step();
}

void ComposerPage::_fx_editor_composer_add_selected_asset() {
    // The selected row wins. If the filter hides the chosen asset there is no such row, and the
    // trimmed text of the Asset field is used instead.
    std::string name = _fx_editor_selected_asset_name().value_or(trim(text("asset_selected_var")));
    if (!name.empty()) _fx_editor_composer_add_asset(name);
}

// ---------------------------------------------------------------- previews

void ComposerPage::_fx_editor_composer_preview_selected_asset() {
    std::string name = _fx_editor_selected_asset_name().value_or(trim(text("asset_selected_var")));
    if (!name.empty()) _fx_editor_composer_preview_asset(name);
}

void ComposerPage::_fx_editor_composer_preview_asset(const std::string& name) {
    // The running preview is stopped first, so that two do not play at once.
    tab_.quick_test()._fx_editor_stop_preview(false);
    _fx_editor_set_selected_asset(name, true);
    // Catalogue entries play on the deck, library animations on the canvas;
    // the deck's preview reports a name that is neither.
    if (app::_resolve_shared_effect_entry(&host_.model().effects.preset_map, name)) {
        host_.effects().preview_animation(name);
        return;
    }
    const json& lib = animation_library();
    const std::string event = text("event_type_var");
    if (lib.is_object() && lib.contains(name)) {
        const json& steps = _animation_event_sequence(lib, name, event);
        if (steps.is_array() && !steps.empty()) {
            // The sequence is given its own copy, so later edits to the library cannot change the
            // steps it was started with.
            const json copy = steps;
            _fx_editor_start_anim_sequence(copy, event);
            return;
        }
    }
    // Reached by unknown names, and also by a library animation that has no steps for the chosen
    // event.
    host_.effects().preview_animation(name);
}

void ComposerPage::_fx_editor_trigger_event_preview() {
    // The event is trimmed and upper-cased for the lookups below, so " hit " is searched for as
    // "HIT".
    const std::string event_key = to_upper(trim(text("event_type_var")));
    const json& lib = animation_library();
    // With nothing selected, a typed name that exists is opened first, so the lists show the
    // animation that is about to play.
    if (selected_animation_name().empty()) {
        const std::string typed = trim(text("anim_name_var"));
        if (!typed.empty() && lib.is_object() && lib.contains(typed)) _fx_editor_select_animation(typed);
    }
    const std::string anim = selected_animation_name();
    if (anim.empty() || !lib.is_object() || !lib.contains(anim)) {
        host_.dialogs().information("No Animation", "Select an animation from the library.");
        return;
    }
    // Stopped only once there is an animation to play: the message above leaves a running preview
    // alone, while the "No Event" one below comes after the stop.
    tab_.quick_test()._fx_editor_stop_preview(false);
    // The key is known to exist from the check above, which matters because operator[] on a const
    // json must not be given a missing key.
    const json record = lib[anim];
    // A record with an audio sequence plays that and returns, so its event steps are not looked
    // at.
    if (AnimationRecord::has_audio_sequence(record)) {
        tab_.quick_test().sound_preview()._fx_editor_preview_audio_sequence(record["audio_sequence"], event_key);
        return;
    }
    const json steps = fx::trigger_steps(lib, anim, event_key);
    if (steps.empty()) {
        host_.dialogs().information("No Event", "No " + event_key + " events defined for this animation.");
        return;
    }
    _fx_editor_start_anim_sequence(steps, event_key);
}

}  // namespace vx::app
