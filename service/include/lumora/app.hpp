#pragma once
// The Lumora program: start-up, then the rainbow self-test, the tray or the
// headless wait.
//
// The tray icon (Qt) is a separate library (service/tray, target lumora_tray,
// header "lumora/tray_app.hpp" with `int vx::lumora::run_tray(StateManager&)`). When
// it is built, main() hands it in through TrayHooks: `available` true and `run` showing the tray on the
// main thread until its Exit item ends the process. It is used only when the
// setting tray_enabled allows it, --no-tray is off, the program does not run
// under WSL and a display is present; otherwise the service runs headless.

#include "lumora/state_manager.hpp"
#include "vx/json_io.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vx::lumora {

struct TrayHooks {
    bool available = false;                     // TRAY_AVAILABLE
    std::function<int(StateManager&)> run;      // returns the exit code
};

// The tray conditions, given TRAY_AVAILABLE, the settings and --no-tray.
bool tray_should_run(bool available, const json& settings, bool no_tray);

// The whole program; `args` excludes the program name. Returns the exit code
// (the headless wait and a bind failure end the process themselves).
int lumora_main(const std::vector<std::string>& args, const TrayHooks& tray = {});

}  // namespace vx::lumora
