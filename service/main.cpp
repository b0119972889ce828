// Lumora, the lighting service.

#include "lumora/app.hpp"
#include "vx/platform_info.hpp"

#ifdef VX_HAVE_TRAY
#include "lumora/tray_app.hpp"  // vx::lumora::run_tray(StateManager&) -> exit code
#endif

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Lines reach a pipe or a log reader as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<std::string> args = vx::utf8_arguments(argc, argv);
    if (!args.empty()) args.erase(args.begin());
    vx::lumora::TrayHooks tray;
#ifdef VX_HAVE_TRAY
    tray.available = true;
    tray.run = [](vx::lumora::StateManager& mgr) { return vx::lumora::run_tray(mgr); };
#endif
    return vx::lumora::lumora_main(args, tray);
}
