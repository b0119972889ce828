#pragma once
// The BUTTON ASSIGNMENTS panel of the FX EDITOR's Composer page: the band and
// group choosers with ASSIGN, and the grid of the deck's buttons, which
// selects the buttons the editor works on and shows their colours. The
// colour presets of the EFFECTS column land on the same buttons.

#include <map>
#include <string>

#include <QPointer>

class QWidget;

namespace vx::app {

struct AppState;
class FxEditorTab;
class MultiColorButton;
class TabHost;
class WhenShown;

class ButtonAssignments {
public:
    ButtonAssignments(FxEditorTab& tab, TabHost& host);

    // The panel, to be laid out on `page`.
    QWidget* build(QWidget* page);
    // The grid and the preview follow the LED state; while `frame` is hidden
    // only the last state counts, drawn when it is shown again.
    void follow_led_state(QWidget* frame);

    void _fx_editor_toggle_button(const std::string& key);
    void _fx_editor_assign(bool notify = true);
    void _fx_editor_assign_preview();
    void _fx_editor_apply_preset();
    void _fx_editor_sync_grid_button_colors();

    const std::map<std::string, QPointer<MultiColorButton>>& grid_buttons() const { return grid_buttons_; }
    // How often the grid followed the LED state.
    int grid_redraws() const { return grid_redraws_; }

private:
    void build_button_grid(QWidget* parent);

    FxEditorTab& tab_;
    TabHost& host_;
    AppState& state_;
    std::map<std::string, QPointer<MultiColorButton>> grid_buttons_;
    int grid_redraws_ = 0;
    QPointer<WhenShown> grid_when_shown_;
};

}  // namespace vx::app
