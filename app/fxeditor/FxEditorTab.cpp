#include "FxEditorTab.hpp"

namespace vx {

void FxEditorTab::build(QWidget* frame) { FxEditorServices::build(frame); }

}  // namespace vx
