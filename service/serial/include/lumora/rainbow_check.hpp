#pragma once
// The direct serial rainbow self-test: a few seconds of colour wheel on the
// board, then black. Returns the program's exit code.

#include <array>

#include "vx/colour_wheel.hpp"
#include <optional>
#include <string>

namespace vx::lumora {

struct RainbowTestOptions {
    std::optional<std::string> port;   // nothing: automatic choice
    std::optional<int> baud;           // nothing: the driver's default
    int led_count = 17;
    // As given on the command line: 0 means 6.0, anything below 0.5 means 0.5.
    double seconds = 6.0;
};

inline constexpr int RAINBOW_EXIT_OK = 0;
inline constexpr int RAINBOW_EXIT_NOT_CONNECTED = 2;
inline constexpr int RAINBOW_EXIT_WRITE_FAILED = 3;


// Prints "[Lumora] TEST..." lines on std::cout; 0 passed, 2 no connected
// driver, 3 a frame could not be written.
int run_rainbow_test(const RainbowTestOptions& options);

}  // namespace vx::lumora
