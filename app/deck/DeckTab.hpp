#pragma once
// The VEXILON main deck tab: the LOAD EFFECT row, the game library panel and
// the player and system cards.

#include "AppTab.hpp"
#include "seams.hpp"

namespace vx::app {

class DeckTab : public AppTab, public NullDeckServices {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override;
};

}  // namespace vx::app
