#pragma once
// Ends the process at once: the service's other threads are never joined, so
// a normal return from main would run static destructors under their feet.

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vx::lumora {

[[noreturn]] inline void end_tray_process(int code) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vx::lumora
