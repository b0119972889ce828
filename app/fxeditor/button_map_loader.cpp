/*
 * Lets the operator pick a button map, or the current deck, and brings its colours into the
 * editor. Each built loader has its own combo boxes, but they write to and follow the shared
 * profile_source_var and profile_value_var, so the actions read the model and not a box. Loading
 * changes the deck state first and then redraws the grid and the preview from it.
 */
#include "button_map_loader.hpp"

#include <algorithm>
#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSignalBlocker>

#include "Dialogs.hpp"
#include "FxEditorTab.hpp"
#include "TabHost.hpp"
#include "button_assignments.hpp"
#include "fx_controls.hpp"
#include "fx_quick_test.hpp"
#include "reference_libraries.hpp"
#include "vx/text.hpp"

namespace vx::app {

using namespace fxui;

ButtonMapLoader::ButtonMapLoader(FxEditorTab& tab, TabHost& host) : tab_(tab), host_(host) {}

QWidget* ButtonMapLoader::build(QWidget* parent, const std::string& value_key, bool narrow_source) {
    FxControls& ui = tab_.controls();
    auto* loader = panel(parent, " BUTTON MAP LOADER ", "TEXT_DIM", 8);
    auto* row = new QHBoxLayout(loader);
    row->setContentsMargins(6, 2, 6, 4);
    // Both loaders show the same variables; each box is its own control.
    auto* source = ui.combo(loader, narrow_source ? "composer_profile_source" : "profile_source_var", {"Map", "Current Deck"},
                         narrow_source ? 10 : 12, [this](const std::string& v) { tab_.model().set("profile_source_var", v); });
    // The narrow box is registered under a name other than the variable it edits, so it needs its
    // own sync to follow changes made elsewhere. The blocker keeps such an update from being
    // written back as if the operator had chosen it.
    if (narrow_source) {
        ui.sync("profile_source_var", [source](const json& v) {
            QSignalBlocker block(source);
            source->setCurrentIndex(source->findText(q(value_text(v))));
        });
    }
    row->addWidget(source);
    auto* value = ui.combo(loader, value_key, {}, 0, [this](const std::string& v) { tab_.model().set("profile_value_var", v); });
    ui.sync("profile_value_var", [value](const json& v) {
        QSignalBlocker block(value);
        const QString text = q(value_text(v));
        // A value missing from the list gives -1, which deselects the box; its text then appears
        // as the placeholder, so the variable's value stays visible before the choices are filled.
        const int i = value->findText(text);
        value->setCurrentIndex(i);
        if (i < 0) value->setPlaceholderText(text);
    });
    row->addWidget(value, 1);
    row->addWidget(button(loader, "REFRESH", Role::neutral, [this] { _fx_editor_refresh_profile_choices(); }));
    row->addWidget(button(loader, "LOAD MAP", Role::confirm, [this] { _fx_editor_load_profile_to_editor(); }));
    return loader;
}

// Refills both map boxes for the chosen source, then makes sure the shared value is one of the
// choices. Without reference libraries the list stays empty and the value becomes an empty string.
void ButtonMapLoader::_fx_editor_refresh_profile_choices() {
    std::vector<std::string> choices;
    if (tab_.model().text("profile_source_var", "Map") == "Current Deck") choices = {"Current Deck"};
    else if (ReferenceLibraries* libs = host_.libraries()) {
        libs->_refresh_keymap_library();
        choices = libs->_workstation_button_map_choices();
    }
    // Either loader may be absent; a control that is not a combo box fails the cast and is
    // skipped.
    for (const char* key : {"profile_value_combo", "composer_profile_value_combo"})
        if (auto* box = dynamic_cast<QComboBox*>(tab_.control(key))) {
            // Clearing and refilling moves the current index, and without the blocker that could
            // overwrite profile_value_var before it is read below.
            const QSignalBlocker block(box);
            box->clear();
            for (const auto& c : choices) box->addItem(QString::fromStdString(c));
        }
    const std::string current = tab_.model().text("profile_value_var", "");
    // With the choices A and B, a current value C is replaced by A, while B is kept and written
    // again.
    if (current.empty() || std::find(choices.begin(), choices.end(), current) == choices.end())
        tab_.model().set("profile_value_var", choices.empty() ? std::string() : choices.front());
    else
        tab_.model().set("profile_value_var", current);  // the refilled boxes show it again
}

void ButtonMapLoader::_fx_editor_load_profile_to_editor() {
    if (tab_.model().text("profile_source_var", "Map") == "Current Deck") {
        // The deck state already holds these colours, so a redraw is all that is needed.
        tab_.assignments()._fx_editor_sync_grid_button_colors();
        tab_.quick_test()._fx_editor_draw_preview();
        tab_.model().set("composer_status_var", "Loaded Current Deck colors into FX Editor.");
        return;
    }
    const std::string selected = trim(tab_.model().text("profile_value_var", ""));
    if (selected.empty()) {
        host_.dialogs().information("Load Map", "Select a map first.");
        return;
    }
    ReferenceLibraries* libs = host_.libraries();
    json controls = json::object();
    if (libs) {
        // Refreshed first so that the controls are looked up in the current library and not in an
        // older reading of it.
        libs->_refresh_keymap_library();
        controls = libs->_workstation_button_map_controls(selected);
    }
    // Also reached when there are no libraries, since `controls` then stays an empty object.
    if (!controls.is_object() || controls.empty()) {
        host_.dialogs().information("Load Map", "Map '" + selected + "' has no saved controls.");
        return;
    }
    // Into the deck state only: nothing goes to the service here.
    _load_controls_into_vexilon_preview(host_, controls, false, nullptr);
    tab_.assignments()._fx_editor_sync_grid_button_colors();
    tab_.quick_test()._fx_editor_draw_preview();
    tab_.model().set("composer_status_var", "Loaded map '" + selected + "' into FX Editor.");
}

}  // namespace vx::app
