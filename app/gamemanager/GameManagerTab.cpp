#include "GameManagerTab.hpp"

namespace vx::app {

void GameManagerTab::build(QWidget* frame) { AppTab::build(frame); }

}  // namespace vx::app
