#include "DeckTab.hpp"

namespace vx::app {

void DeckTab::build(QWidget* frame) { AppTab::build(frame); }

}  // namespace vx::app
