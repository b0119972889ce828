#pragma once
// The GAME MANAGER tab: game library list, record editor, event assignment,
// button-map grid and previews. Until those are built the tab is an empty
// frame and its services do nothing.

#include "AppTab.hpp"
#include "seams.hpp"

namespace vx::app {

class GameManagerTab : public AppTab, public NullGameManagerServices {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override;
};

}  // namespace vx::app
