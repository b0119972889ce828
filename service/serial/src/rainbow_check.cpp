// The direct serial self-test behind "Lumora --test-rainbow".

#include "lumora/rainbow_check.hpp"

#include "lumora/arcade_driver.hpp"
#include "vx/colour_wheel.hpp"
#include "vx/text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>

namespace vx::lumora {

int run_rainbow_test(const RainbowTestOptions& options) {
    // Zero stands for the six-second default. The floor on the next line then lifts anything
    // shorter, negative values included, to half a second.
    double seconds = options.seconds == 0.0 ? 6.0 : options.seconds;
    seconds = std::max(seconds, 0.5);
    // A blank port counts as no port. A string of spaces therefore reaches the driver as nullopt
    // instead of as a name to open.
    const bool automatic = !options.port || trim(*options.port).empty();

    char duration[64];
    std::snprintf(duration, sizeof duration, "%.1f", seconds);
    std::cout << "[Lumora] TEST: rainbow (" << duration << "s) on " << (automatic ? "(auto)" : *options.port)
              << std::endl;

    Arcade driver(automatic ? std::nullopt : options.port, options.baud, options.led_count);
    if (!driver.is_connected()) {
        std::cout << "[Lumora] TEST_FAIL: driver not connected: " << driver.last_error().value_or("") << std::endl;
        const std::string hint = trim(driver.last_hint().value_or(""));
        if (!hint.empty()) {
            std::cout << "[Lumora] TEST_HINT: " << hint << std::endl;
        }
        return RAINBOW_EXIT_NOT_CONNECTED;
    }

    const auto start = std::chrono::steady_clock::now();
    const auto length = std::chrono::duration<double>(seconds);
    double t = 0.0;
    while (std::chrono::steady_clock::now() - start < length) {
        for (int i = 0; i < driver.led_count(); ++i) {
            // Neighbours sit ten wheel positions apart and t * 5 moves the pattern by about one
            // position per frame. At t = 0 LED 16 gets position 160, and LED 30 wraps from 300 to
            // 45.
            const int position = static_cast<int>(std::fmod(i * 10 + t * 5, 255.0));
            driver.set(i, wheel(position));
        }
        // The first failed write ends the test with its own exit code, so a lost board can be told
        // from one that never opened.
        if (!driver.show()) {
            std::cout << "[Lumora] TEST_FAIL: serial write failed: " << driver.last_error().value_or("")
                      << std::endl;
            return RAINBOW_EXIT_WRITE_FAILED;
        }
        t += 0.2;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }

    // A black frame replaces the last colours, and it has to go out before close() gives up the
    // port.
    driver.set_all({0, 0, 0});
    driver.show();
    driver.close();
    std::cout << "[Lumora] TEST_OK" << std::endl;
    return RAINBOW_EXIT_OK;
}

}  // namespace vx::lumora
