#include "FxEditorTab.hpp"

namespace vx::app {

void FxEditorTab::build(QWidget* frame) { AppTab::build(frame); }

}  // namespace vx::app
