#pragma once
// The GAME MANAGER tab: game library list, record editor, event assignment,
// button-map grid and previews. Until those are built the tab is an empty
// frame and its services do nothing.

#include "seams.hpp"

namespace vx {

class GameManagerTab : public GameManagerServices {
public:
    using GameManagerServices::GameManagerServices;
    void build(QWidget* frame) override;
};

}  // namespace vx
