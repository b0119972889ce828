// The GAME MANAGER's Button Maps page: the button grid of BUTTON MAP
// ASSIGNMENTS (its colours, the buttons chosen, PREVIEW and ASSIGN) and the
// MAP PREVIEW canvas.
#include <QComboBox>
#include <QPainter>

#include "AppState.hpp"
#include "Dialogs.hpp"
#include "MultiColorButton.hpp"
#include "button_map_grid.hpp"
#include "event_assignment.hpp"
#include "fonts.hpp"
#include "gm_assignment_part.hpp"
#include "gm_map_preview.hpp"
#include "guarded.hpp"
#include "led_order.hpp"
#include "led_state.hpp"
#include "vx_theme.hpp"

namespace vx::app {

GmMapPreview::GmMapPreview(QWidget* parent) : QWidget(parent) {
    setObjectName("gm_preview_canvas");
    // Tall enough for the full-size plan (the compact one hides the first
    // row's labels and runs neighbouring labels together) and wide enough
    // for its three groups and the trackball.
    setMinimumSize(MAP_PREVIEW_MIN_WIDTH, MAP_PREVIEW_MIN_HEIGHT);
    // The palette's Window colour below is painted only because of this flag; paintEvent draws the
    // plan and never clears the background itself.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QString::fromStdString(color("SURFACE"))));
    setPalette(pal);
}

// Worked out afresh from the current size and controls on each call, so a resize leaves no stale
// layout behind.
MapPreviewPlan GmMapPreview::plan() const {
    return map_preview_plan(controls_, width(), height(), led::deck_led_names());
}

void GmMapPreview::paintEvent(QPaintEvent*) {
    guarded("map preview", [this] {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MapPreviewPlan pl = plan();
        const QColor dim(QString::fromStdString(color("TEXT_DIM")));
        p.setPen(dim);
        p.setFont(make_font(UI_FAMILY, 8, "bold"));
        for (const auto& t : pl.titles)
            p.drawText(QRect(t.x - 60, t.y - 8, 120, 16), Qt::AlignCenter, QString::fromStdString(t.text));
        p.setFont(make_font(UI_FAMILY, 7, "bold"));
        // label_y is the centre of the 14-pixel label box, not its top. The pen goes back to dim
        // after the outline because drawText uses the current pen.
        const auto circle = [&](const PreviewCircle& c, int label_y) {
            p.setPen(QPen(QColor(PREVIEW_OUTLINE), 1));
            p.setBrush(QColor(QString::fromStdString(c.fill)));
            p.drawEllipse(QPoint(c.x, c.y), c.r, c.r);
            p.setPen(dim);
            p.drawText(QRect(c.x - 30, label_y - 7, 60, 14), Qt::AlignCenter, QString::fromStdString(c.label));
        };
        // A button's label is centred 8 pixels under its circle: with y 50 and r 12 the centre is
        // 70 and the box starts at 63. The trackball's label sits on its own centre instead.
        for (const auto& c : pl.buttons) circle(c, c.y + c.r + 8);
        if (pl.trackball) circle(*pl.trackball, pl.trackball->y);
    });
}

// ---------------------------------------------------------------- grid

void GmAssignmentPart::sync_button_colors() {
    if (gm_grid_buttons.empty()) return;
    // A reference to the live deck state, not a copy, so slots filled in by _ensure_color_slots
    // land in the model.
    json& led_state = host().model().deck.led_state;
    for (auto& [name, b] : gm_grid_buttons) {
        // The QPointer turns null when Qt deletes the button, while its map entry stays.
        if (!b) continue;
        // A button with no entry in led_state keeps this neutral colour in all four slots; one
        // with an entry shows black for a slot that yields no colour.
        std::vector<std::string> colours(4, color("SURFACE_LIGHT"));
        if (led_state.is_object() && led_state.contains(name)) {
            led::_ensure_color_slots(led_state, name);
            const json& slots = led_state[name]["colors"];
            for (size_t i = 0; i < 4; ++i) {
                // The size check keeps a short array from being read past its end: with two
                // entries, slots 2 and 3 become null.
                const json slot = slots.is_array() && i < slots.size() ? slots[i] : json();
                colours[i] = led::_rgb_to_hex(led::_coerce_rgb_slot(slot).value_or(led::Rgb{0, 0, 0}));
            }
        }
        b->set_colors(colours);
        b->set_selected(gm_selected_buttons.count(name) > 0);
    }
}

void GmAssignmentPart::_gm_toggle_button_assignment_button(const std::string& led) {
    // erase returns how many it removed, so 0 means the button was not selected and is added now.
    if (!gm_selected_buttons.erase(led)) gm_selected_buttons.insert(led);
    if (auto it = gm_grid_buttons.find(led); it != gm_grid_buttons.end() && it->second)
        it->second->set_selected(gm_selected_buttons.count(led) > 0);
}

std::vector<std::string> GmAssignmentPart::_gm_resolved_button_assignment_keys() const {
    const std::string group = button_assign_group_var ? button_assign_group_var->currentText().toStdString() : "Selected";
    // The qualification is needed: the member of the same name hides the free function here.
    return vx::app::_gm_resolved_button_assignment_keys(grid_order, group, gm_selected_buttons);
}

// Callers must stop on an empty result; the message has already been shown.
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

// Merges the targets' deck colours into the current record's map for display only; unlike
// _gm_button_assign, it saves nothing.
void GmAssignmentPart::_gm_button_preview() {
    if (no_game("Preview")) return;
    const auto targets = targets_or_tell("Preview");
    if (targets.empty()) return;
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
    // Taken before assign_buttons changes record, since save_record_edit compares the two to find
    // the edited fields.
    const json before = record;
    const json map = assign_buttons(record, targets, host().model().deck.led_state, band);
    // The map and status text are captured by value, as the callback may outlive these locals. A
    // refused save leaves the preview and status alone.
    save_record_edit(*tab_, key, before, record, [this, map, said = button_assign_status(targets.size(), key, band)] {
        show_map(map);
        set_status(said);
    });
}

void GmAssignmentPart::_gm_draw_map_preview(const json& controls) {
    if (!gm_preview_canvas) return;
    // Anything but an object is drawn as an empty map. Without a canvas, the return above leaves
    // the previous controls in place.
    gm_preview_controls = controls.is_object() ? controls : json::object();
    gm_preview_canvas->show_map(gm_preview_controls);
}

}  // namespace vx::app
