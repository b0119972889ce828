#include "EmulatorTab.hpp"

namespace vx::app {

void EmulatorTab::build(QWidget* frame) { AppTab::build(frame); }

}  // namespace vx::app
