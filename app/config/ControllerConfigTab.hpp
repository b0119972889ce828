#pragma once
// The CONTROLLER CONFIG tab with the service launcher and the self-test.
// Until those are built the tab is an empty frame and its services do nothing.

#include "AppTab.hpp"
#include "seams.hpp"

namespace vx::app {

class ControllerConfigTab : public AppTab, public NullConfigServices {
public:
    using AppTab::AppTab;
    void build(QWidget* frame) override;
};

}  // namespace vx::app
