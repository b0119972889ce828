#include "EmulatorTab.hpp"

namespace vx {

void EmulatorTab::build(QWidget* frame) { EmulatorServices::build(frame); }

}  // namespace vx
