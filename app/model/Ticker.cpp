/*
 * Reads the wall clock as fractional seconds, so setting the system time moves it.
 */
#include "Ticker.hpp"

#include <chrono>

namespace vx::app {

double system_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

}  // namespace vx::app
