// VexilonV2: the desktop application. `--smoke-test` (anywhere on the command
// line) runs the headless self-check instead; every other argument is ignored.

#include <iostream>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "ArcadeGUI_V2.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "error_trace.hpp"
#include "fonts.hpp"
#include "sdl_runtime.hpp"
#include "guarded.hpp"
#include "interrupt_quit.hpp"
#include "smoke_check.hpp"
#include "tray_icon.hpp"
#include "vx_theme.hpp"

int main(int argc, char** argv) {
    const vx::app::AppModules modules = vx::app::default_modules();
    if (vx::app::wants_smoke_test(argc, argv)) return vx::app::run_smoke_test(modules, std::cout);

    QApplication app(argc, argv);
    app.setApplicationName("VexilonV2");
    app.setQuitOnLastWindowClosed(false);
    vx::app::install_font_substitutions();
    const vx::app::Components components = vx::app::probe_components(modules, std::cout, /*with_tray=*/true,
                                                           /*with_late_parts=*/true);
    vx::app::load_process_theme();

    QPointer<QWidget> root = new QWidget();
    std::unique_ptr<vx::app::AppSession> session;
    // An interrupt from the console (or a stop request) is a normal end, heard
    // once the event loop runs, even when it came while the window was built.
    const vx::app::InterruptQuit interrupts([&session] {
        if (session) session->quit_now();
        else QCoreApplication::exit(0);
    });
    std::unique_ptr<vx::app::ArcadeGUI_V2> gui;
    try {
        session = std::make_unique<vx::app::AppSession>(modules, components);
        gui = std::make_unique<vx::app::ArcadeGUI_V2>(root, *session);
    } catch (...) {
        // The data folder or the settings could not be set up: nothing to run on.
        const vx::app::FailureText f = vx::app::describe_current_failure();
        std::cerr << f.trace << std::endl;
        // The operator started a window program and must see why it ends
        // (most often a data folder that cannot be written).
        vx::app::guarded("start-up error box", [&] {
            QMessageBox::critical(nullptr, "VexilonV2",
                                  QString::fromStdString("VexilonV2 could not start and will close.\n\n" + f.message));
        });
        gui.reset();
        session.reset();
        vx::app::sdl::shutdown();
        delete root.data();
        return 1;
    }

    int status = 0;
    try {
        status = app.exec();
    } catch (...) {
        std::cerr << vx::app::describe_current_failure().trace << std::endl;
        status = 1;
    }

    // Each step of the clean-up ignores its own failure.
    vx::app::guarded("tray stop at exit", [&] {
        gui->force_exit = true;
        if (gui->tray_icon()) gui->tray_icon()->stop();
    });
    vx::app::guarded("service client close at exit", [&] {
        if (session->model().service.cab) session->model().service.cab->close();
    });
    vx::app::sdl::shutdown();
    gui.reset();
    session.reset();
    delete root.data();
    return status;
}
