#pragma once
// The program's Ticker: a toolkit timer on the GUI thread. A tick that throws
// is recorded by the guarded call and the timer keeps running.

#include <memory>

#include "Ticker.hpp"

namespace vx::app {

std::unique_ptr<Ticker> make_qt_ticker();

}  // namespace vx::app
