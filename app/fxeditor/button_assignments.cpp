/*
 * Lays out the band and group choosers with their actions, and a seven-column grid with one button
 * per LED key. The grid is drawn from the LED state in state_.deck, while the selection its
 * buttons show is held by tab_.core(), to which the clicks are passed. build() fills
 * grid_buttons_, and the later colour syncs work only on the buttons found there. Once
 * follow_led_state() has run, each led_state_changed event asks for a repaint of grid and preview.
 */
#include "button_assignments.hpp"

#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "Dialogs.hpp"
#include "seams.hpp"
#include "FxEditorTab.hpp"
#include "MultiColorButton.hpp"
#include "TabHost.hpp"
#include "fx_controls.hpp"
#include "fx_quick_test.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "led_writes.hpp"
#include "when_shown.hpp"

namespace vx::app {

using namespace fxui;

ButtonAssignments::ButtonAssignments(FxEditorTab& tab, TabHost& host) : tab_(tab), host_(host), state_(host.model()) {}

QWidget* ButtonAssignments::build(QWidget* page) {
    FxControls& ui = tab_.controls();

    auto* assign = panel(page, " BUTTON ASSIGNMENTS ", "TEXT_DIM", 8);
    auto* assign_layout = new QVBoxLayout(assign);
    assign_layout->setContentsMargins(6, 2, 6, 4);
    assign_layout->setSpacing(4);
    auto* assign_row_w = new QWidget(assign);
    auto* assign_row = row_of(assign_row_w);
    assign_row->addWidget(caption(assign_row_w, "Assign To:"));
    assign_row->addWidget(ui.combo(assign_row_w, "assign_var", {"Bass", "Mid", "Treble", "Sine", "Full Range"}, 10));
    assign_row->addWidget(caption(assign_row_w, "Group:"));
    assign_row->addWidget(ui.combo(assign_row_w, "assign_group_var", {"Selected", "Player 1", "Player 2", "Admin", "All"}, 9));
    assign_row->addWidget(button(assign_row_w, "ASSIGN", Role::confirm, [this] { _fx_editor_assign(); }));
    assign_row->addWidget(button(assign_row_w, "PREVIEW", Role::preview, [this] { _fx_editor_assign_preview(); }));
    assign_row->addWidget(button(assign_row_w, "STOP", Role::stop, [this] { tab_.quick_test()._fx_editor_stop_preview(); }));
    assign_row->addStretch(1);
    assign_layout->addWidget(assign_row_w);
    auto* note_row_w = new QWidget(assign);
    auto* note_row = row_of(note_row_w);
    note_row->addWidget(caption(note_row_w, "Button colors are set on Vexilon Tab", "SYS"));
    note_row->addWidget(ui.status_label(note_row_w, "composer_status_var", "SYS"), 1);
    assign_layout->addWidget(note_row_w);
    build_button_grid(assign);
    return assign;
}

// The event handler does not repaint by itself; it only sends a request to grid_when_shown_, whose
// callback does the work and counts it. `frame` is the context of the connection, so the handler
// ends with the frame, but both lambdas hold `this`, which must live at least as long. Each call
// adds another connection, so call it once per frame.
void ButtonAssignments::follow_led_state(QWidget* frame) {
    grid_when_shown_ = new WhenShown(frame, [this] {
        ++grid_redraws_;
        _fx_editor_sync_grid_button_colors();
        tab_.quick_test()._fx_editor_draw_preview();
    });
    QObject::connect(&host_.events(), &AppEvents::led_state_changed, frame, [this] {
        guarded("FX editor grid redraw", [this] {
            if (grid_when_shown_) grid_when_shown_->request();
        });
    });
}

// `parent` must already have its layout, because the finished grid is added through
// parent->layout(); build() therefore calls this last.
void ButtonAssignments::build_button_grid(QWidget* parent) {
    auto* grid_w = new QWidget(parent);
    grid_w->setObjectName("grid_buttons");
    auto* grid = new QGridLayout(grid_w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    for (int c = 0; c < 7; ++c) grid->setColumnStretch(c, 1);
    json& led_state = state_.deck.led_state;
    const auto keys = led::_ordered_led_keys(led_state, led::ClientLeds::of(state_.service.cab.get()));
    // The core gets the same key order that the grid is laid out in, so positions in grid_keys
    // match the buttons on screen.
    tab_.core().grid_keys = keys;
    // Drops only the pointers of an earlier build; the widgets themselves belong to their Qt
    // parent.
    grid_buttons_.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::string& key = keys[i];
        auto* b = new MultiColorButton(grid_w, fx::grid_caption(key), 8, 1);
        b->setObjectName(q(key));
        b->set_led_name(key);
        // 128 by 28 where the column has the room; the seven columns share a
        // narrower one, down to what the button's caption needs, and a short
        // window takes a few pixels of each row.
        b->set_least_size(QSize(0, 20));
        if (led_state.is_object() && led_state.contains(key)) {
            // Must come before the read of "colors": operator[] on a mutable json inserts a null
            // entry for a missing key instead of failing.
            led::_ensure_color_slots(led_state, key);
            std::vector<std::string> colours;
            // A slot that cannot be read as a colour turns black rather than being left out, so
            // the following colours keep their slot positions.
            for (const auto& c : led_state[key]["colors"]) colours.push_back(led::_rgb_to_hex(led::_coerce_rgb_slot(c).value_or(led::BLACK)));
            b->set_colors(colours);
        }
        // The selection lives in the core and outlasts the widgets, so a rebuilt grid has to take
        // it over here.
        b->set_selected(tab_.core().selection.count(key) > 0);
        // The key is captured by value because `key` refers into the local `keys`, which is gone
        // by the time of a click.
        QObject::connect(b, &MultiColorButton::left_clicked, b, [this, key](QPoint) {
            guarded("FX editor grid button", [&] { _fx_editor_toggle_button(key); });
        });
        QObject::connect(b, &MultiColorButton::right_clicked, b, [this, b, key](QPoint pos) {
            guarded("FX editor grid menu", [&] {
                const QPoint at = b->mapToGlobal(pos);
                Q_EMIT host_.events().led_menu_requested(at.x(), at.y(), key);
            });
        });
        // Fills row by row: index 9 lands in row 1, column 2.
        grid->addWidget(b, static_cast<int>(i / 7), static_cast<int>(i % 7));
        grid_buttons_[key] = b;
    }
    parent->layout()->addWidget(grid_w);
}

// Recolours existing buttons only. A key that has left the LED state keeps its last colours, and a
// new key gets no button until the grid is built again. Buttons already destroyed read as null
// through their QPointer and are skipped.
void ButtonAssignments::_fx_editor_sync_grid_button_colors() {
    json& led_state = state_.deck.led_state;
    for (auto& [key, b] : grid_buttons_) {
        if (!b || !led_state.is_object() || !led_state.contains(key)) continue;
        led::_ensure_color_slots(led_state, key);
        std::vector<std::string> colours;
        for (const auto& c : led_state[key]["colors"])
            colours.push_back(led::_rgb_to_hex(led::_coerce_rgb_slot(c).value_or(led::BLACK)));
        b->set_colors(colours);
    }
}

void ButtonAssignments::_fx_editor_toggle_button(const std::string& key) { tab_.core()._fx_editor_toggle_button(key); }

// With `notify` false the assignment is still made, but neither the result nor an empty selection
// is reported.
void ButtonAssignments::_fx_editor_assign(bool notify) {
    const auto outcome = tab_.core()._fx_editor_assign(state_.effects.fx_assignments);
    if (!notify) return;
    if (outcome.count == 0) {
        host_.dialogs().information("No Selection", "Select buttons to assign.");
        return;
    }
    host_.dialogs().information("Assigned", "Assigned " + std::to_string(outcome.count) + " buttons to " +
                                                outcome.band + ".");
}

void ButtonAssignments::_fx_editor_assign_preview() {
    _fx_editor_assign(false);
    tab_.quick_test()._fx_editor_preview_button();
}

// The core works out which slots change and calls back for each one, and write_slot_colour()
// receives the state and the events. The two refusals show a dialog and leave the grid alone;
// after any other outcome the grid is synced here and one led_state_changed is sent for the whole
// preset.
void ButtonAssignments::_fx_editor_apply_preset() {
    const auto outcome = tab_.core()._fx_editor_apply_preset(
        state_.effects.fx_presets,
        [this](const std::string& key, int slot, const Rgb& rgb) { write_slot_colour(state_, host_.events(), key, slot, rgb); });
    if (outcome == fx::FxEditorCore::PresetOutcome::no_preset)
        host_.dialogs().information("Preset", "Select a preset to apply.");
    else if (outcome == fx::FxEditorCore::PresetOutcome::no_selection)
        host_.dialogs().information("No Selection", "Select buttons to apply preset colors.");
    else {
        _fx_editor_sync_grid_button_colors();
        Q_EMIT host_.events().led_state_changed();
    }
}

}  // namespace vx::app
