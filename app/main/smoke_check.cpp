/*
 * Recognises the self-check switch and runs the check, reporting through the given stream and the
 * exit code.
 */
#include "smoke_check.hpp"

#include <string_view>

#include "components.hpp"
#include "sdl_runtime.hpp"

namespace vx::app {

bool wants_smoke_test(int argc, char** argv) {
    // Starts at 1 to skip the program's name; the match is exact, so "--smoke-test=1" does not
    // count.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--smoke-test") return true;
    return false;
}

int run_smoke_test(const AppModules& modules, std::ostream& out) {
    // Chosen before the probe and the display check.
    sdl::use_dummy_drivers(/*audio_too=*/true, /*only_without_display=*/false);
    probe_components(modules, out, /*with_tray=*/false, /*with_late_parts=*/false);
    if (auto err = sdl::check_test_display()) {
        out << "SMOKE_FAIL: " << sdl::LIBRARY_NAME << " init error: " << *err << std::endl;
        return 3;
    }
    out << "SMOKE_OK" << std::endl;
    return 0;
}

}  // namespace vx::app
