/*
 * Fills the assignment boxes of the game manager tab and carries out their buttons. Item vectors
 * hold everything that can be chosen, and the filter methods show the part that matches the search
 * texts. The quick box keeps its choices in strings, while the event box reads its lists when a
 * button is pressed. An assignment edits a copy of the selected record, saves the difference, and
 * updates the display and status from the save's callback. Previews use the same choices and maps
 * but save nothing. The deck's LED state is shared with the host's model and supplies the colours
 * of the grid.
 */
#include "gm_assignment_part.hpp"

#include <algorithm>

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "ModernButton.hpp"
#include "MultiColorButton.hpp"
#include "Theme.hpp"
#include "animation_records.hpp"
#include "button_map_grid.hpp"
#include "colour_text.hpp"
#include "effects_services.hpp"
#include "event_assignment.hpp"
#include "fonts.hpp"
#include "game_db_save.hpp"
#include "game_library.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "map_preview.hpp"
#include "reference_libraries.hpp"
#include "vx/game_db.hpp"
#include "vx/text.hpp"
#include "vx_theme.hpp"
#include "whole_rows.hpp"

namespace vx::app {

// The MAP PREVIEW canvas: paints the plan of its map at its size.
class GmMapPreview : public QWidget {
public:
    explicit GmMapPreview(QWidget* parent) : QWidget(parent) {
        setObjectName("gm_preview_canvas");
        // Tall enough for the full-size plan (the compact one hides the first
        // row's labels and runs neighbouring labels together) and wide enough
        // for its three groups and the trackball.
        setMinimumSize(MAP_PREVIEW_MIN_WIDTH, MAP_PREVIEW_MIN_HEIGHT);
        // The widget paints its own background from the palette's Window colour, so paintEvent
        // draws only the plan on top of it.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(QString::fromStdString(color("SURFACE"))));
        setPalette(pal);
    }
    // Keeps its own copy of the map. update() only schedules a repaint, so several calls in a row
    // end in one painting.
    void show_map(const json& controls) {
        controls_ = controls;
        update();
    }
    // The plan is worked out anew from the current size on each call, so a resize needs no
    // handling of its own.
    MapPreviewPlan plan() const { return map_preview_plan(controls_, width(), height(), led::deck_led_names()); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Qt does not support exceptions that leave an event handler, so the whole painting goes
        // through guarded.
        guarded("map preview", [this] {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const MapPreviewPlan pl = plan();
            const QColor dim(QString::fromStdString(color("TEXT_DIM")));
            p.setPen(dim);
            p.setFont(make_font(UI_FAMILY, 8, "bold"));
            // A title is centred on its point: one at (200, 20) gets the rectangle from (140, 12),
            // 120 wide and 16 high.
            for (const auto& t : pl.titles)
                p.drawText(QRect(t.x - 60, t.y - 8, 120, 16), Qt::AlignCenter, QString::fromStdString(t.text));
            p.setFont(make_font(UI_FAMILY, 7, "bold"));
            // `label_y` is the middle of the label, not its top: the rectangle is 14 high and
            // starts 7 above it.
            const auto circle = [&](const PreviewCircle& c, int label_y) {
                p.setPen(QPen(QColor(PREVIEW_OUTLINE), 1));
                p.setBrush(QColor(QString::fromStdString(c.fill)));
                p.drawEllipse(QPoint(c.x, c.y), c.r, c.r);
                // The outline pen is still set from the circle and would colour the label too.
                p.setPen(dim);
                p.drawText(QRect(c.x - 30, label_y - 7, 60, 14), Qt::AlignCenter, QString::fromStdString(c.label));
            };
            // A button's label sits below its circle: with y 50 and radius 10 its middle is at 68.
            // The trackball's label is drawn on the ball itself.
            for (const auto& c : pl.buttons) circle(c, c.y + c.r + 8);
            if (pl.trackball) circle(*pl.trackball, pl.trackball->y);
        });
    }

private:
    json controls_ = json::object();
};

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// The boxes of the grid page keep narrow margins: side by side they fill the
// width of the 1280-pixel minimum.
constexpr int BOX_MARGIN = 4;

// The frame owns the box in either case, but only a frame that already has a layout places it.
QGroupBox* titled_box(QWidget* frame, const char* title, const std::string& caption_colour = {}) {
    auto* box = new QGroupBox(title, frame);
    if (!caption_colour.empty())
        box->setStyleSheet(QString("QGroupBox { color: %1; }").arg(q(caption_colour)));
    if (frame->layout()) frame->layout()->addWidget(box);
    return box;
}

// The default colour is looked up at each call, not once, so a caption made later takes the theme
// colour of that moment.
QLabel* caption(QWidget* parent, const std::string& text, const std::string& colour = color("TEXT_DIM")) {
    auto* l = new QLabel(q(text), parent);
    l->setFont(make_font(UI_FAMILY, 8, "bold"));
    l->setStyleSheet(QString("color: %1; background: transparent;").arg(q(colour)));
    return l;
}

ModernButton* button(QWidget* parent, const char* text, const std::string& bg, const std::string& fg,
                     std::function<void()> fn) {
    ModernButtonOptions o;
    o.text = text;
    o.bg = bg;
    o.fg = fg;
    o.font = make_font(UI_FAMILY, 8, "bold");
    // `text` is captured as a bare pointer, so callers must pass a literal or something that
    // outlives the button.
    o.command = [text, fn = std::move(fn)] { guarded(text, fn); };
    auto* b = new ModernButton(parent, o);
    // The object name comes from the caption, so the ASSIGN buttons of different boxes are all
    // "gm_ASSIGN"; a lookup by name has to start from the right box.
    b->setObjectName(QString("gm_") + text);
    return b;
}

// Gives "" for a null list and for no selection alike; callers take it as nothing chosen.
std::string selected_text(QListWidget* list) {
    if (!list) return {};
    const auto items = list->selectedItems();
    return items.isEmpty() ? std::string() : trim(items.front()->text().toStdString());
}

// Refills a list, keeping nothing selected.
void fill(QListWidget* list, const std::vector<std::string>& items) {
    // Without the blocker, clearing and refilling could report selection changes, and the quick
    // box would take them for the user's choice.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const auto& i : items) list->addItem(q(i));
}

}  // namespace

// Selects the first line equal to the value, ignoring case and outer blanks. On false the
// selection is left as it was, so the caller can try another value.
bool GmAssignmentPart::_gm_select_listbox_value(QListWidget* list, const std::string& value) {
    if (!list) return false;
    const std::string v = trim(value);
    for (int i = 0; i < list->count(); ++i) {
        if (!equals_ci(trim(list->item(i)->text().toStdString()), v)) continue;
        // Selecting from code sends no signal, so a caller that keeps the choice elsewhere has to
        // update it itself.
        const QSignalBlocker quiet(list);
        list->clearSelection();
        // The current row is set along with the selection, since the arrow keys move on from
        // there.
        list->setCurrentRow(i);
        list->item(i)->setSelected(true);
        list->scrollToItem(list->item(i));
        return true;
    }
    return false;
}

// Each box is built only when the tab supplies its frame, which is why later methods test the
// widget pointers. The tab is kept by pointer and the widgets' handlers capture this part, so both
// must outlive the widgets' use.
void GmAssignmentPart::build(GameManagerTab& tab) {
    tab_ = &tab;
    const Theme& theme = host().theme();
    const auto make_list = [&](QWidget* parent, const char* name, int lines) {
        auto* list = new QListWidget(parent);
        list->setObjectName(name);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFont(make_font(UI_FAMILY, 9));
        theme._apply_listbox_theme(list, "gm");
        theme._style_scrollbar(list->verticalScrollBar());
        // The height is taken after the font and the theme are set, because the height of a row
        // depends on them.
        list->setFixedHeight(whole_rows_height(list, lines));
        return list;
    };
    const auto make_search = [&](QWidget* parent, const char* name, std::function<void()> on_key) {
        auto* entry = new QLineEdit(parent);
        entry->setObjectName(name);
        entry->setFont(make_font(MONO_FAMILY, 9));
        theme._style_search_entry(entry, "gm");
        // textEdited reports typing only. Clearing the entry from code does not start the filter,
        // so such code must call it itself.
        QObject::connect(entry, &QLineEdit::textEdited, entry, [on_key] { guarded("search", on_key); });
        return entry;
    };

    // QUICK ASSIGN.
    if (QWidget* frame = tab.quick_assign_frame()) {
        auto* box = titled_box(frame, " QUICK ASSIGN ", color("TEXT"));
        auto* col = new QVBoxLayout(box);
        auto* row = new QHBoxLayout();
        const auto column = [&](const char* title, QWidget* search, QListWidget* list, int weight) {
            // Each list is as tall as its lines; the caption and the search
            // add theirs above it.
            auto* f = new QWidget(box);
            auto* l = new QVBoxLayout(f);
            l->setContentsMargins(0, 0, 0, 0);
            l->setSpacing(2);
            l->addWidget(caption(f, title));
            if (search) l->addWidget(search);
            l->addWidget(list, 1);
            row->addWidget(f, weight);
        };
        quick_event_list = make_list(box, "quick_event_list", 4);
        quick_anim_search = make_search(box, "quick_anim_search", [this] { _gm_filter_quick_lists(); });
        quick_anim_list = make_list(box, "quick_anim_list", 3);
        quick_map_list = make_list(box, "quick_map_list", 4);
        // The stretches 1, 2 and 1 give the effect column half of the width.
        column("EVENTS", nullptr, quick_event_list, 1);
        column("EFFECT / ANIMATION", quick_anim_search, quick_anim_list, 2);
        column("BUTTON MAPS", nullptr, quick_map_list, 1);
        col->addLayout(row);
        // One handler serves the three lists, and the source text tells it which choice to store.
        // The text is copied into each connection, as the loop's variables are gone by the time of
        // a click.
        for (auto [list, source] : {std::pair{quick_event_list.data(), "event"}, std::pair{quick_anim_list.data(), "anim"},
                                    std::pair{quick_map_list.data(), "map"}}) {
            // Any change of the selected line, by a click or the arrow keys;
            // the tab's own refills select without a signal.
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, [this, src = std::string(source)] {
                guarded("quick list", [&] { _gm_on_quick_list_select(src); });
            });
        }
        auto* buttons = new QHBoxLayout();
        buttons->addWidget(button(box, "ASSIGN", color("SYS"), "#000000", [this] { _gm_assign_quick_event(); }));
        buttons->addWidget(button(box, "ASSIGN ALL", color("SYS"), "#000000", [this] { _gm_assign_all_quick_events(); }));
        buttons->addWidget(button(box, "PREVIEW", color("P1"), "#000000", [this] { _gm_preview_quick_event(); }));
        quick_selection_label = caption(box, quick_selection_line(quick_event, quick_anim, quick_map), color("TEXT"));
        quick_selection_label->setObjectName("quick_selection_label");
        buttons->addWidget(quick_selection_label, 1);
        col->addLayout(buttons);
    }

    // EVENT ASSIGNMENT.
    if (QWidget* frame = tab.event_assignment_frame()) {
        auto* box = titled_box(frame, " EVENT ASSIGNMENT ", color("TEXT"));
        auto* col = new QVBoxLayout(box);
        auto* row = new QHBoxLayout();
        const auto column = [&](const char* title, QLineEdit* search, QListWidget* list) {
            auto* l = new QVBoxLayout();
            l->addWidget(caption(box, title));
            l->addWidget(search);
            l->addWidget(list);
            row->addLayout(l, 1);
        };
        // One filter serves the three searches. It goes through all lists on each key, which is
        // harmless to the other two because each keeps its selected line.
        const auto refilter = [this] { _gm_filter_event_lists(); };
        btn_map_search = make_search(box, "btn_map_search", refilter);
        btn_map_list = make_list(box, "btn_map_list", 2);
        anim_search = make_search(box, "anim_search", refilter);
        anim_list = make_list(box, "anim_list", 2);
        event_search = make_search(box, "event_search", refilter);
        event_list = make_list(box, "event_list", 2);
        column("BUTTON MAP", btn_map_search, btn_map_list);
        column("EFFECT / ANIMATION", anim_search, anim_list);
        column("EVENT", event_search, event_list);
        col->addLayout(row);
        auto* buttons = new QHBoxLayout();
        buttons->addWidget(button(box, "ASSIGN", color("SYS"), "#000000", [this] { _gm_assign_event(); }));
        buttons->addWidget(button(box, "PREVIEW", color("P1"), "#000000", [this] { _gm_preview_assignment(); }));
        // Stopping needs neither a game nor a selection, so it goes straight to the effects
        // service.
        buttons->addWidget(button(box, "STOP", color("DANGER"), "#FFFFFF", [this] { host().effects().stop_animation(); }));
        buttons->addStretch(1);
        col->addLayout(buttons);
    }
    set_status("Preview: NONE");

    // BUTTON MAP ASSIGNMENTS.
    if (QWidget* frame = tab.button_map_frame()) {
        auto* box = titled_box(frame, " BUTTON MAP ASSIGNMENTS ", color("TEXT"));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
        col->setSpacing(4);
        // The choices on one line and the buttons with the note on the next:
        // beside the preview the box is too narrow for all of them in one.
        auto* top = new QHBoxLayout();
        // The combo boxes have no change handler: group and band are read when ASSIGN or PREVIEW
        // is pressed.
        const auto choice = [&](const char* label, const char* name, const auto& items, const char* initial) {
            top->addWidget(caption(box, label));
            auto* combo = new QComboBox(box);
            combo->setObjectName(name);
            for (const char* i : items) combo->addItem(i);
            combo->setCurrentText(initial);
            combo->setMinimumContentsLength(10);
            top->addWidget(combo);
            return combo;
        };
        button_assign_var = choice("Assign To:", "button_assign_var", BAND_CHOICES, "Full Range");
        button_assign_group_var = choice("Group:", "button_assign_group_var", GROUP_CHOICES, "All");
        top->addStretch(1);
        col->addLayout(top);
        auto* actions = new QHBoxLayout();
        actions->addWidget(button(box, "ASSIGN", color("SYS"), "#000000", [this] { _gm_button_assign(); }));
        actions->addWidget(button(box, "PREVIEW", color("P1"), "#000000", [this] { _gm_button_preview(); }));
        actions->addWidget(button(box, "STOP", color("DANGER"), "#FFFFFF", [this] { host().effects().stop_animation(); }));
        actions->addWidget(caption(box, "Button colors are set on Vexilon Tab", color("SYS")));
        actions->addStretch(1);
        col->addLayout(actions);
        auto* grid = new QGridLayout();
        grid->setContentsMargins(4, 4, 4, 4);
        grid->setSpacing(4);
        AppState& s = tab.host().model();
        // A button is as narrow as its caption lets it be (TRACKBALL the
        // widest): seven of them at full size and the preview's plan are
        // wider than the window's 1280-pixel minimum.
        grid_order = led::_ordered_led_keys(s.deck.led_state, led::ClientLeds::of(s.service.cab.get()));
        for (size_t i = 0; i < grid_order.size(); ++i) {
            const std::string name = grid_order[i];
            // Only LEDs the deck state already has get their slots; building the grid adds no new
            // LED to the shared state.
            if (s.deck.led_state.is_object() && s.deck.led_state.contains(name)) led::_ensure_color_slots(s.deck.led_state, name);
            auto* b = new MultiColorButton(box, grid_caption(name), 2, 1);
            b->setObjectName(q("gm_grid_" + name));
            b->set_led_name(name);
            // `name` is captured by value, since the loop's string ends with its pass while the
            // button lives on.
            QObject::connect(b, &MultiColorButton::left_clicked, b, [this, name](QPoint) {
                guarded("button map grid", [&] { _gm_toggle_button_assignment_button(name); });
            });
            QObject::connect(b, &MultiColorButton::right_clicked, b, [this, b, name](QPoint pos) {
                guarded("button map grid", [&] {
                    // The click position is relative to the button, but the menu request carries
                    // screen coordinates.
                    const QPoint at = b->mapToGlobal(pos);
                    Q_EMIT host().events().led_menu_requested(at.x(), at.y(), name);
                });
            });
            // The grid fills row by row: with seven columns, index 9 lands in row 1, column 2,
            // both counted from 0.
            grid->addWidget(b, static_cast<int>(i) / GRID_COLUMNS, static_cast<int>(i) % GRID_COLUMNS);
            gm_grid_buttons[name] = b;
        }
        for (int c = 0; c < GRID_COLUMNS; ++c) grid->setColumnStretch(c, 1);
        col->addLayout(grid);
        col->addStretch(1);
    }

    // MAP PREVIEW.
    if (QWidget* frame = tab.map_preview_frame()) {
        auto* box = titled_box(frame, " MAP PREVIEW ", color("SYS"));
        auto* col = new QVBoxLayout(box);
        // The canvas is as wide as its plan needs; the box adds little to it.
        col->setContentsMargins(2, 2, 2, 2);
        gm_preview_canvas = new GmMapPreview(box);
        col->addWidget(gm_preview_canvas, 1);
    }
    // Drawing an empty map makes the canvas and gm_preview_controls agree before the first game is
    // chosen.
    _gm_draw_map_preview(json::object());
    sync_button_colors();
}

// ---------------------------------------------------------------- records

json GmAssignmentPart::current_record() const {
    // Meant for reading: without a selected game it gives an empty object, so the lists can be
    // filled at any time. Edits use selected_record, which also yields the key to save under.
    if (!tab_ || !tab_->gm_selected_rom()) return json::object();
    const GameRecords& db = tab_->host().model().games.db();
    return _db_entry(db, *tab_->gm_selected_rom()).first;
}

// The selection is dereferenced without a test, so a caller must have passed no_game first. `key`
// receives the key the record is stored under, or the trimmed rom for a game that has no record
// yet.
json GmAssignmentPart::selected_record(std::string& key) {
    const GameRecords& db = host().model().games.db();
    const std::string rom = trim(*tab_->gm_selected_rom());
    key = _resolve_db_key(db, rom);
    if (key.empty()) key = rom;
    const json& record = db[key];
    // A game without a usable record starts from an empty object, and the first edit builds it up.
    return record.is_object() ? record : json::object();
}

// Only the difference between `before` and `after` is handed on, so both must stem from the same
// read of the record. `then` is called from the write's callback and must own whatever it uses.
void GmAssignmentPart::save_record_edit(GameManagerTab& tab, const std::string& key, const json& before,
                                        const json& after, std::function<void()> then) {
    write_game_change(tab.host(), tab.alive(), change_between(key, before, after, false), false,
                      [then = std::move(then)](GameCatalogue::ChangeResult&) { then(); });
}

// True means that there is no game and the user has been told, so callers return at once. A
// selection of blanks counts as none.
bool GmAssignmentPart::no_game(const char* title) {
    if (tab_ && tab_->gm_selected_rom() && !trim(*tab_->gm_selected_rom()).empty()) return false;
    host().dialogs().information(title, "Select a game first.");
    return true;
}

void GmAssignmentPart::set_status(const std::string& text) {
    if (tab_) tab_->set_gm_field("preview_status", text);
}

void GmAssignmentPart::reload_editor() { tab_->_on_gm_select(); }

std::vector<std::string> GmAssignmentPart::map_choices() {
    // Current Deck comes first and is there without any library; a library map of exactly that
    // name is skipped so that it is not listed twice.
    std::vector<std::string> out{CURRENT_DECK};
    if (ReferenceLibraries* libs = host().libraries())
        for (const auto& name : libs->_workstation_button_map_choices())
            if (name != CURRENT_DECK) out.push_back(name);
    return out;
}

std::vector<std::string> GmAssignmentPart::effect_choices(const json& record) {
    // Without libraries an empty object stands in for the animations, and the shared effects and
    // the record's own names are still offered.
    const ReferenceLibraries* libs = host().libraries();
    return _gm_assignable_effect_options(host().effects()._get_shared_effect_options(),
                                         libs ? libs->animation_library : json::object(), record);
}

// Changes only the vectors. The lists on screen follow when the filter methods run, so a caller
// has to run them afterwards.
void GmAssignmentPart::fill_items(const json& record) {
    const std::vector<std::string> effects = effect_choices(record);
    const std::vector<std::string> maps = map_choices();
    btn_map_items = maps;
    anim_items = effects;
    event_items = _gm_known_events();
    quick_event_items = _gm_known_events();
    quick_anim_items = effects;
    quick_map_items = maps;
}

void GmAssignmentPart::record_loaded(const std::string&, const json& record) {
    // The tab has rescanned the keymap library.
    fill_items(record);
    _gm_filter_event_lists();
    // quick_map_items must be filled before this, since a bound map that is not offered becomes
    // Current Deck. The event chosen earlier is passed in, so going from game to game keeps the
    // event in view and shows each game's own binding for it.
    const QuickChoices c = quick_choices_for_record(record, quick_event, quick_map_items);
    quick_event = c.event;
    quick_anim = c.anim;
    quick_map = c.map;
    _gm_filter_quick_lists();
    // value() throws on anything but an object, hence the test first.
    const auto controls = record.is_object() ? record.value("controls", json::object()) : json::object();
    _gm_draw_map_preview(controls);
    sync_button_colors();
}

void GmAssignmentPart::record_cleared() {
    // The quick box starts over for a game that has no record yet; the
    // EVENT ASSIGNMENT lists keep what they show. The tab has rescanned the
    // keymap library.
    quick_event = "GAME_START";
    quick_anim = "NONE";
    quick_map = CURRENT_DECK;
    // A search text left standing could hide NONE, and the filter below would then replace the
    // fresh choice with the first match.
    if (quick_anim_search) quick_anim_search->clear();
    quick_event_items = _gm_known_events();
    quick_anim_items = effect_choices(json::object());
    quick_map_items = map_choices();
    _gm_filter_quick_lists();
    _gm_draw_map_preview(json::object());
    // The set is emptied before the sync, because the sync draws each button's selected mark from
    // it.
    gm_selected_buttons.clear();
    sync_button_colors();
}

// The choices themselves are not reset: a line stays selected as long as the new lists still offer
// it.
void GmAssignmentPart::refresh_reference_lists() {
    fill_items(current_record());
    _gm_filter_event_lists();
    _gm_filter_quick_lists();
}

// ---------------------------------------------------------------- lists

void GmAssignmentPart::_gm_filter_event_lists() {
    const std::pair<QListWidget*, std::pair<QLineEdit*, const std::vector<std::string>*>> lists[] = {
        {btn_map_list, {btn_map_search, &btn_map_items}},
        {anim_list, {anim_search, &anim_items}},
        {event_list, {event_search, &event_items}}};
    for (const auto& [list, rest] : lists) {
        if (!list) continue;
        // The selection has to be read before fill() clears the list.
        const std::string kept = selected_text(list);
        const std::string query = rest.first ? rest.first->text().toStdString() : std::string();
        const std::vector<std::string> shown = filter_items(*rest.second, query);
        fill(list, shown);
        // With no match the list stays empty and nothing is selected, so ASSIGN then asks for an
        // event and effect if one of those is missing.
        if (shown.empty()) continue;
        // If the search hides the kept line, the first one shown takes its place: with "Current
        // Deck" kept and the search "neo", "Neo Map #2!" is selected.
        if (!_gm_select_listbox_value(list, kept)) _gm_select_listbox_value(list, shown.front());
    }
}

// The choice is passed by reference because the strings, not the lists, hold what the quick box
// will assign; the filter may replace it.
void GmAssignmentPart::_gm_filter_quick_lists() {
    const auto one = [&](QListWidget* list, const std::vector<std::string>& items, QLineEdit* search, std::string& choice) {
        if (!list) return;
        const std::vector<std::string> shown = filter_items(items, search ? search->text().toStdString() : std::string());
        fill(list, shown);
        // When nothing matches, the choice stays as it was, and the label goes on showing it.
        if (shown.empty()) return;
        if (find_item_ci(shown, choice) >= 0) {
            _gm_select_listbox_value(list, choice);
        } else {
            _gm_select_listbox_value(list, shown.front());
            // The selection above was made without a signal, so the string is set here. With
            // RAINBOW chosen and the search "out" leaving only Outro, the choice becomes Outro.
            choice = shown.front();
        }
    };
    one(quick_event_list, quick_event_items, nullptr, quick_event);
    one(quick_anim_list, quick_anim_items, quick_anim_search, quick_anim);
    one(quick_map_list, quick_map_items, nullptr, quick_map);
    _gm_sync_quick_selection_label();
}

void GmAssignmentPart::_gm_on_quick_list_select(const std::string& source) {
    QListWidget* list = source == "event" ? quick_event_list : source == "anim" ? quick_anim_list : quick_map_list;
    const std::string value = selected_text(list);
    // A selection that was merely cleared does not wipe the earlier choice.
    if (value.empty()) return;
    (source == "event" ? quick_event : source == "anim" ? quick_anim : quick_map) = value;
    _gm_sync_quick_selection_label();
}

void GmAssignmentPart::_gm_sync_quick_selection_label() {
    if (quick_selection_label) quick_selection_label->setText(q(quick_selection_line(quick_event, quick_anim, quick_map)));
}

// ---------------------------------------------------------------- assignment

namespace {

// The edit, the save (which stops everything after its error box), the
// mirrored hidden field, the editor reloaded, the status.
template <typename Edit>
void assign_and_save(GameManagerTab& tab, const std::string& key, json record, const std::string& event, Edit edit,
                     const std::function<void(const std::string&)>& status) {
    // `edit` changes the record in place, so the copy for the comparison is taken first.
    const json before = record;
    // `edit` runs before this function returns, so callers may let it capture their locals by
    // reference. `status` is copied into the save's callback and must not.
    const BindingEdit result = edit(record);
    // A refusal ends here without a save; only the local copy could have been touched.
    if (!result.changed()) {
        tab.host().dialogs().information("Assign", result.refusal);
        return;
    }
    // The callback needs no more than the profile, so it takes a copy of that and not of the whole
    // record.
    const json profile = record.value("profile", json::object());
    GmAssignmentPart::save_record_edit(tab, key, before, record, [&tab, profile, event, status, said = result.status] {
        const auto mirror = [&](const std::string& ev) {
            const std::string key = mirrored_profile_key(ev);
            // An event that has no mirrored profile field gives an empty key, and no editor field
            // needs to change.
            if (key.empty()) return;
            const std::string v = trim(profile.is_object() ? json_text(profile.value(key, json())) : std::string());
            // A blank field is shown as NONE in the editor, though the record itself stores the
            // empty text.
            tab.set_gm_field(key, v.empty() ? std::string("NONE") : v);
        };
        // An empty event stands for the bulk edit, which can change all three mirrored fields.
        if (event.empty()) {
            for (const char* ev : {"GAME_START", "GAME_QUIT", "DEFAULT"}) mirror(ev);
        } else {
            mirror(trim(event));
        }
        tab._on_gm_select();
        // The status is set after the reload, so it is the last text written.
        status(said);
    });
}

}  // namespace

void GmAssignmentPart::_gm_assign_quick_event() {
    if (no_game("Assign")) return;
    // A blank event means GAME_START, the same default that the selection line shows.
    const std::string event = trim(quick_event).empty() ? "GAME_START" : trim(quick_event);
    const std::string effect = trim(quick_anim);
    // NONE is a valid choice and clears the binding; only a blank effect is turned away.
    if (effect.empty()) {
        host().dialogs().information("Assign", "Select an Effect/Animation (or NONE to clear).");
        return;
    }
    std::string key;
    json record = selected_record(key);
    assign_and_save(*tab_, key, std::move(record), event,
                    [&](json& r) { return _gm_assign_event_values(r, event, effect, quick_map); },
                    [this](const std::string& s) { set_status(s); });
}

void GmAssignmentPart::_gm_assign_event() {
    if (no_game("Assign")) return;
    // If the box was not built there are no lists to read, and the call ends without a message.
    if (!btn_map_list || !anim_list || !event_list) return;
    const std::string event = selected_text(event_list);
    const std::string effect = selected_text(anim_list);
    if (event.empty() || effect.empty()) {
        host().dialogs().information("Assign", "Select an Event and Effect/Animation.");
        return;
    }
    // An empty map is allowed here, unlike an empty event or effect: the binding is then stored
    // for the Current Deck.
    const std::string map = selected_text(btn_map_list);
    std::string key;
    json record = selected_record(key);
    assign_and_save(*tab_, key, std::move(record), event, [&](json& r) { return _gm_assign_event_values(r, event, effect, map); },
                    [this](const std::string& s) { set_status(s); });
}

void GmAssignmentPart::_gm_assign_all_quick_events() {
    if (no_game("Assign All")) return;
    const std::string effect = trim(quick_anim);
    if (effect.empty()) {
        host().dialogs().information("Assign All", "Select an Effect/Animation (or NONE to clear).");
        return;
    }
    const auto [title, text] = assign_all_question(effect, quick_map);
    // Anything but yes ends the bulk edit before the record is even read.
    if (!host().dialogs().ask_yes_no(title, text)) return;
    std::string key;
    json record = selected_record(key);
    // The empty event tells assign_and_save to refresh every mirrored field.
    assign_and_save(*tab_, key, std::move(record), "", [&](json& r) { return assign_all_events(r, effect, quick_map); },
                    [this](const std::string& s) { set_status(s); });
}

// ---------------------------------------------------------------- previews

void GmAssignmentPart::_gm_preview_event_values(const std::string& event, const std::string& effect,
                                                const std::string& map) {
    const json record = current_record();
    // The values may have been resolved by the caller already. Passing false keeps a resolved NONE
    // as it is and does not swap it for the binding a second time.
    const PreviewChoice c = preview_choice(record, event, effect, map, false);
    const json controls = _gm_controls_from_button_map(c.map, host().libraries(), record);
    _gm_draw_map_preview(controls);
    // The canvas and the deck get the same colours, whatever becomes of the effect below.
    show_deck_preview(host(), controls);
    std::string status = preview_status_head(c);
    const bool connected = host().is_connected();
    // NONE previews the map alone: no effect starts and the status stays at its head line.
    if (!clears_binding(c.effect)) {
        const ReferenceLibraries* libs = host().libraries();
        // An animation from the library plays as the sequence it has for this event, and without
        // one nothing is started. Any other name goes to the effects service.
        if (libs && libs->animation_library.is_object() && libs->animation_library.contains(c.effect)) {
            const json& steps = _animation_event_sequence(libs->animation_library, c.effect, c.event);
            if (steps.is_array() && !steps.empty()) {
                Q_EMIT host().events().animation_sequence_requested(steps, c.event);
                status += " | Sequence started (" + std::to_string(steps.size()) + " steps).";
            } else {
                status += " | No sequence for event.";
            }
        } else {
            host().effects().preview_animation(c.effect);
            status += " | Effect started.";
        }
    }
    // Being offline only adds a note; the preview on screen has been started all the same.
    if (!connected) status += " | Lumora offline: emulator preview only.";
    set_status(status);
}

void GmAssignmentPart::_gm_preview_assignment() {
    if (no_game("Preview")) return;
    const json record = current_record();
    const PreviewChoice c =
        preview_choice(record, selected_text(event_list), selected_text(anim_list), selected_text(btn_map_list), false);
    _gm_preview_event_values(c.event, c.effect, c.map);
}

void GmAssignmentPart::_gm_preview_quick_event() {
    if (no_game("Preview")) return;
    // The quick box starts out on NONE, so with true that counts as no choice: a game that binds
    // GAME_QUIT to Outro previews Outro.
    const PreviewChoice c = preview_choice(current_record(), quick_event, quick_anim, quick_map, true);
    _gm_preview_event_values(c.event, c.effect, c.map);
}

// ---------------------------------------------------------------- grid

void GmAssignmentPart::sync_button_colors() {
    if (gm_grid_buttons.empty()) return;
    // A reference to the shared state, not a copy, since missing colour slots are filled in place
    // below.
    json& led_state = host().model().deck.led_state;
    for (auto& [name, b] : gm_grid_buttons) {
        if (!b) continue;
        // An LED that the deck state does not know keeps this neutral colour in its four parts.
        std::vector<std::string> colours(4, color("SURFACE_LIGHT"));
        if (led_state.is_object() && led_state.contains(name)) {
            led::_ensure_color_slots(led_state, name);
            const json& slots = led_state[name]["colors"];
            for (size_t i = 0; i < 4; ++i) {
                // A missing or unreadable slot of a known LED ends as black, not as the neutral
                // colour above.
                const json slot = slots.is_array() && i < slots.size() ? slots[i] : json();
                colours[i] = led::_rgb_to_hex(led::_coerce_rgb_slot(slot).value_or(led::Rgb{0, 0, 0}));
            }
        }
        b->set_colors(colours);
        b->set_selected(gm_selected_buttons.count(name) > 0);
    }
}

void GmAssignmentPart::_gm_toggle_button_assignment_button(const std::string& led) {
    // erase returns how many entries it removed: 0 means the LED was not selected, so it is added
    // instead. One call thus switches it either way.
    if (!gm_selected_buttons.erase(led)) gm_selected_buttons.insert(led);
    if (auto it = gm_grid_buttons.find(led); it != gm_grid_buttons.end() && it->second)
        it->second->set_selected(gm_selected_buttons.count(led) > 0);
}

std::vector<std::string> GmAssignmentPart::_gm_resolved_button_assignment_keys() const {
    // Without the group box only the buttons picked by hand count.
    const std::string group = button_assign_group_var ? button_assign_group_var->currentText().toStdString() : "Selected";
    // The qualified name is needed: inside the class the plain one would find this method, not the
    // free function.
    return vx::app::_gm_resolved_button_assignment_keys(grid_order, group, gm_selected_buttons);
}

// An empty result means the user has already been told, so callers just return.
std::vector<std::string> GmAssignmentPart::targets_or_tell(const char* title) {
    auto targets = _gm_resolved_button_assignment_keys();
    if (targets.empty()) host().dialogs().information(title, NO_TARGETS_TEXT);
    return targets;
}

std::string GmAssignmentPart::chosen_band() const {
    return button_assign_var ? button_assign_var->currentText().toStdString() : std::string();
}

void GmAssignmentPart::show_map(const json& map) {
    _gm_draw_map_preview(map);
    show_deck_preview(host(), map);
}

void GmAssignmentPart::_gm_button_preview() {
    if (no_game("Preview")) return;
    const auto targets = targets_or_tell("Preview");
    if (targets.empty()) return;
    // The targets' deck colours are merged into the game's map for display only; the record is not
    // saved.
    show_map(merged_button_map(current_record(), targets, host().model().deck.led_state));
    set_status(button_preview_status(targets.size(), chosen_band()));
}

void GmAssignmentPart::_gm_button_assign() {
    if (no_game("Assign")) return;
    const auto targets = targets_or_tell("Assign");
    if (targets.empty()) return;
    const std::string band = chosen_band();
    std::string key;
    json record = selected_record(key);
    const json before = record;
    // assign_buttons changes `record` in place and also returns the map to show, so `before` has
    // to be copied ahead of it.
    const json map = assign_buttons(record, targets, host().model().deck.led_state, band);
    // The status text is put together now, while the targets, key and band are at hand. The map is
    // shown from the callback, so the canvas changes after the save and not at the press.
    save_record_edit(*tab_, key, before, record, [this, map, said = button_assign_status(targets.size(), key, band)] {
        show_map(map);
        set_status(said);
    });
}

void GmAssignmentPart::_gm_draw_map_preview(const json& controls) {
    if (!gm_preview_canvas) return;
    // Anything but an object is drawn as an empty map, so gm_preview_controls holds an object
    // after each draw.
    gm_preview_controls = controls.is_object() ? controls : json::object();
    gm_preview_canvas->show_map(gm_preview_controls);
}

// The caller receives the part as its base type and owns it; build() must run before the part is
// used.
std::unique_ptr<GmWorkspacePart> make_gm_assignment_part() { return std::make_unique<GmAssignmentPart>(); }

}  // namespace vx::app
