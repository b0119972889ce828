// The session's deck-wide commands: each goes to the LED loop.

#include "AppSession.hpp"
#include "led_loop.hpp"

namespace vx::app {

void AppSession::apply_settings_to_hardware() { led_loop_->apply_settings_to_hardware(); }
void AppSession::all_off() { led_loop_->all_off(); }
void AppSession::swap_fight_buttons() { led_loop_->swap_fight_buttons(); }
void AppSession::swap_start_buttons() { led_loop_->swap_start_buttons(); }
void AppSession::start_cycle_mode() { led_loop_->start_cycle_mode(); }
void AppSession::start_demo_mode() { led_loop_->start_demo_mode(); }

}  // namespace vx::app
