#pragma once
// The BUTTON MAP LOADER of the FX EDITOR's workbenches: a saved map or the
// current deck colours into the deck state and the editor's grid and
// preview, without sending anything to the service. Both pages show a
// loader of their own on the same values.

#include <string>

class QWidget;

namespace vx::app {

class FxEditorTab;
class TabHost;

class ButtonMapLoader {
public:
    ButtonMapLoader(FxEditorTab& tab, TabHost& host);

    // A loader whose map box is `value_key`; the narrow one is the Composer's.
    QWidget* build(QWidget* parent, const std::string& value_key, bool narrow_source);

    void _fx_editor_refresh_profile_choices();
    void _fx_editor_load_profile_to_editor();

private:
    FxEditorTab& tab_;
    TabHost& host_;
};

}  // namespace vx::app
