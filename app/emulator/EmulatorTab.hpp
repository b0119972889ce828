#pragma once
// The EMULATOR tab: the virtual deck, its animation runner and the layout
// designer. Until those are built the tab is an empty frame and its services
// do nothing.

#include "seams.hpp"

namespace vx {

class EmulatorTab : public EmulatorServices {
public:
    using EmulatorServices::EmulatorServices;
    void build(QWidget* frame) override;
};

}  // namespace vx
