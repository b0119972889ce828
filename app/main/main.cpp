// VexilonV2: the desktop application. `--smoke-test` (anywhere on the command
// line) runs the headless self-check instead; every other argument is ignored.

#include <atomic>
#include <csignal>
#include <iostream>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ArcadeGUI_V2.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "error_trace.hpp"
#include "fonts.hpp"
#include "sdl_runtime.hpp"
#include "smoke_test.hpp"
#include "tray_icon.hpp"
#include "vx_theme.hpp"

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void on_interrupt(int) { g_interrupted = true; }

}  // namespace

int main(int argc, char** argv) {
    const vx::AppModules modules = vx::default_modules();
    if (vx::wants_smoke_test(argc, argv)) return vx::run_smoke_test(modules, std::cout);

    QApplication app(argc, argv);
    app.setApplicationName("VexilonV2");
    app.setQuitOnLastWindowClosed(false);
    vx::install_font_substitutions();
    const vx::Components components = vx::probe_components(modules, std::cout, /*with_tray=*/true,
                                                           /*with_late_parts=*/true);
    vx::load_process_theme();

    // An interrupt from the console (or a stop request) is a normal end.
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    QTimer interrupt_watch;
    QObject::connect(&interrupt_watch, &QTimer::timeout, &app, [] {
        if (g_interrupted) QCoreApplication::exit(0);
    });
    interrupt_watch.start(100);

    QPointer<QWidget> root = new QWidget();
    std::unique_ptr<vx::ArcadeGUI_V2> gui;
    try {
        gui = std::make_unique<vx::ArcadeGUI_V2>(root, std::string(), modules, components);
    } catch (...) {
        // The data folder or the settings could not be set up: nothing to run on.
        const vx::FailureText f = vx::describe_current_failure();
        std::cerr << f.trace << std::endl;
        vx::sdl::shutdown();
        delete root.data();
        return 1;
    }

    int status = 0;
    try {
        status = app.exec();
    } catch (...) {
        std::cerr << vx::describe_current_failure().trace << std::endl;
        status = 1;
    }

    // Each step of the clean-up ignores its own failure.
    try {
        gui->force_exit = true;
        if (gui->tray_icon()) gui->tray_icon()->stop();
    } catch (...) {
    }
    try {
        if (gui->state().cab) gui->state().cab->close();
    } catch (...) {
    }
    vx::sdl::shutdown();
    gui.reset();
    delete root.data();
    return status;
}
