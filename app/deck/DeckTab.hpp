#pragma once
// The VEXILON main deck tab: the LOAD EFFECT row, the game library panel and
// the player and system cards. Until those are built the tab is an empty frame.

#include "AppTab.hpp"

namespace vx {

class DeckTab : public AppTab {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override;
};

}  // namespace vx
