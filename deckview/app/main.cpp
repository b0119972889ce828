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
    // The toolkit's own window placement options go to the toolkit (the
    // suite's start script places the viewer with them); the rest are ours.
    std::vector<char*> qt_argv = {argv[0]};
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "-qwindowgeometry" || a == "-geometry") && i + 1 < argc) {
            qt_argv.push_back(argv[i]);
            qt_argv.push_back(argv[++i]);
            continue;
        }
        args.push_back(a);
    }
    qt_argv.push_back(nullptr);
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

    int qt_argc = static_cast<int>(qt_argv.size()) - 1;
    QApplication app(qt_argc, qt_argv.data());
    {
        vx::deckview::TrevloStandaloneEmulator window(o.image, o.udp_host, o.udp_port, o.width, o.always_on_top, o.layout,
                                            o.design, o.log_file);
        window.run();
    }
    return 0;
}
