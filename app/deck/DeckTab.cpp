#include "DeckTab.hpp"

namespace vx {

void DeckTab::build(QWidget* frame) { AppTab::build(frame); }

}  // namespace vx
