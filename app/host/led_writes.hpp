#pragma once
// Writes of single colours into the LED state that any window makes, with
// what the service and the virtual deck are to see of them.

#include <string>

#include "vx/rgb.hpp"

namespace vx::app {

struct AppState;
class AppEvents;

// The one write of a colour slot (0..3): the LED's record takes it, and the
// first slot of an LED that does not pulse goes to the connected service at
// once (the virtual deck hears it as AppEvents::deck_frame_changed). False,
// and nothing changed, for an LED without a record or a slot out of range.
// The caller announces led_state_changed once its writes are done.
bool write_slot_colour(AppState& state, AppEvents& events, const std::string& name, int slot, const Rgb& rgb);

}  // namespace vx::app
