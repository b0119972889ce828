#pragma once
// The headless self-check of `VexilonV2 --smoke-test`: no window, no toolkit.
// Prints "SMOKE_OK" (exit 0), or "SMOKE_FAIL: SDL2 init error: <text>"
// (exit 3) when the game-input library cannot open its 1 by 1 test display.
// The service client is linked into every build, so the "ServiceAdapter
// missing" failure (exit 2) cannot happen here.

#include <ostream>

#include "app_modules.hpp"

namespace vx::app {

bool wants_smoke_test(int argc, char** argv);

int run_smoke_test(const AppModules& modules, std::ostream& out);

}  // namespace vx::app
