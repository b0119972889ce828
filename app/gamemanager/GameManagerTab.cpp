#include "GameManagerTab.hpp"

namespace vx {

void GameManagerTab::build(QWidget* frame) { GameManagerServices::build(frame); }

}  // namespace vx
