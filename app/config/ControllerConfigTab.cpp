#include "ControllerConfigTab.hpp"

namespace vx::app {

void ControllerConfigTab::build(QWidget* frame) { AppTab::build(frame); }

}  // namespace vx::app
