#include "input_poller.hpp"

namespace vx::app {

// Joystick polling comes with the game-controller input work; until then no
// controller is opened and the poll does not run.
void InputPoller::refresh_joysticks() {}
void InputPoller::check_inputs() {}

}  // namespace vx::app
