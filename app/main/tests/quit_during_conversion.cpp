// The desktop application with a sound conversion running when the operator
// presses QUIT: the real window in the application root given, LOAD SOUND of
// the sound given, QUIT of the VEXILON tab once ffmpeg runs (it writes the
// file given), then the end the program itself takes after its event loop.
// The test that starts this program waits for its process to end.
//
//   quit_during_conversion <application root> <sound> <file ffmpeg writes>

#include <filesystem>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ArcadeGUI_V2.hpp"
#include "ModernButton.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "sdl_runtime.hpp"
#include "sound_import.hpp"
#include "vx/app_paths.hpp"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::filesystem::path started = argv[3];
    vx::override_app_root_for_tests(argv[1]);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QPointer<QWidget> root = new QWidget();
    // Without the EMULATOR tab's designer, whose box about a missing board
    // picture would wait for an answer.
    vx::app::AppModules modules = vx::app::default_modules();
    modules.find("vyra")->factory = nullptr;
    auto session = std::make_unique<vx::app::AppSession>(std::move(modules), vx::app::Components{});
    auto gui = std::make_unique<vx::app::ArcadeGUI_V2>(root, *session);
    vx::app::ScriptedDialogs dialogs;
    gui->set_dialogs(&dialogs);
    vx::app::ModernButton* quit = nullptr;
    for (auto* b : gui->tab_frame("main")->findChildren<vx::app::ModernButton*>())
        if (b->text() == "QUIT") quit = b;
    if (!quit) return 3;

    dialogs.files.push_back(std::string(argv[2]));
    gui->session().sound_import()->audio_load_wav();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (!std::filesystem::exists(started)) return;
        poll.stop();
        std::cout << "QUIT pressed" << std::endl;
        QTest::mouseClick(quit, Qt::LeftButton, {}, quit->rect().center());
    });
    poll.start(10);
    const int status = QApplication::exec();

    // What the program does once its event loop has ended.
    gui->force_exit = true;
    if (gui->session().model().service.cab) gui->session().model().service.cab->close();
    vx::app::sdl::shutdown();
    gui.reset();
    session.reset();
    delete root.data();
    std::cout << "window gone" << std::endl;
    return status;
}
