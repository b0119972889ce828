#pragma once
// One frame of the render loop: what the lighting state asks the driver to
// show. Modes and animation names are compared exactly, case included.
//
//   "GAME"       every LED of the stored map (an index written in digits, or a
//                name looked up in the pin map) set to its colour; the others
//                keep the previous frame's colour; shown.
//   "ANIMATION"  RAINBOW, PULSE_RED/BLUE/GREEN, PLASMA, HYPER_STROBE, LED_TEST
//                drawn and shown; any other name shows the previous frame again.
//   "IDLE"       all black, shown.
//   other        nothing set, nothing shown.

#include "lumora/led_driver.hpp"
#include "vx/json_io.hpp"
#include "vx/pinmap.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vx::lumora {

// LED key as the requester sent it, and its parsed colour, in request order.
using LedMap = std::vector<std::pair<std::string, Rgb>>;

struct FrameInput {
    json mode = "IDLE";
    std::optional<std::string> anim_type;
    std::shared_ptr<const LedMap> leds;
    double phase = 0.0;
    int led_count = 17;
    std::shared_ptr<const PinMap> pin_map;  // upper-case names
    double elapsed = 0.0;                   // seconds since the animation started
    double now = 0.0;                       // wall-clock seconds
};

// The service's colour wheel, position 0..255.
Rgb _wheel(int position);

// LUMORA_LED_TEST_STEP_SECONDS: absent, empty or not a number 0.9; at least 0.25.
double led_test_step_seconds();

// Draws the frame for the input's mode and shows it where the mode says so.
void draw_frame(LedDriver& driver, const FrameInput& frame);

}  // namespace vx::lumora
