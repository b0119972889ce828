#include "ControllerConfigTab.hpp"

namespace vx {

void ControllerConfigTab::build(QWidget* frame) { ConfigServices::build(frame); }

}  // namespace vx
