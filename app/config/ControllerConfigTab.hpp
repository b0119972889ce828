#pragma once
// The CONTROLLER CONFIG tab with the service launcher and the self-test.
// Until those are built the tab is an empty frame and its services do nothing.

#include "seams.hpp"

namespace vx {

class ControllerConfigTab : public ConfigServices {
public:
    using ConfigServices::ConfigServices;
    void build(QWidget* frame) override;
};

}  // namespace vx
