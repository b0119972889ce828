// deckview: shows the lighting service's emulator frames over a picture of
// the LED controller board.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deckview/trevlo_emulator.hpp"
#include "deckview/viewer_options.hpp"
#include "vx/app_paths.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const vx::deckview::ParsedArgs parsed =
        vx::deckview::parse_viewer_args(args, vx::executable_dir(), std::getenv("TREVLO_ALWAYS_ON_TOP"));
    if (parsed.outcome == vx::deckview::ParsedArgs::Outcome::Help) {
        std::fputs(parsed.text.c_str(), stdout);
        return 0;
    }
    if (parsed.outcome == vx::deckview::ParsedArgs::Outcome::Usage) {
        std::fputs(parsed.text.c_str(), stderr);
        return 2;
    }
    const vx::deckview::ViewerOptions& o = parsed.options;

    // Qt reads its own options from the command line; ours are already taken.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    {
        vx::deckview::TrevloStandaloneEmulator window(o.image, o.udp_host, o.udp_port, o.width, o.always_on_top, o.layout,
                                            o.design, o.log_file);
        window.run();
    }
    return 0;
}
