#pragma once
// The FX EDITOR tab: modulation panel, button workbench, preview canvas,
// animation composer, sound and the FX library list. Until those are built
// the tab is an empty frame and its services do nothing.

#include "AppTab.hpp"
#include "seams.hpp"

namespace vx::app {

class FxEditorTab : public AppTab, public NullFxEditorServices {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override;
};

}  // namespace vx::app
