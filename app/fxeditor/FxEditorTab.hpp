#pragma once
// The FX EDITOR tab: modulation panel, button workbench, preview canvas,
// animation composer, sound and the FX library list. Until those are built
// the tab is an empty frame and its services do nothing.

#include "seams.hpp"

namespace vx {

class FxEditorTab : public FxEditorServices {
public:
    using FxEditorServices::FxEditorServices;
    void build(QWidget* frame) override;
};

}  // namespace vx
