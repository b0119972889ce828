#pragma once
// The EMULATOR tab: the virtual deck, its animation runner and the layout
// designer. Until those are built the tab is an empty frame and its services
// do nothing.

#include "AppTab.hpp"
#include "seams.hpp"

namespace vx::app {

class EmulatorTab : public AppTab, public NullEmulatorServices {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override;
};

}  // namespace vx::app
