// Runs the real main window, every tab built, on the application root <root>
// (its data folder, Colors.ini, controls.xml and Top100_Games.csv written by
// gen_collection.py), and times what an operator with a large collection
// waits for:
//   start-up to the shown window; one key in the VEXILON, GAME MANAGER and
//   EMULATOR searches (until the list and the previews are done); a selection
//   in the VEXILON list; SAVE CHANGES; opening the standalone game manager.
// With --readers it times instead the readers of the two external game files
// and of catalogue CSVs given after it.
// Each figure is printed as "<name>_ms=<wall> <name>_cpu_ms=<process CPU>".
//   large_collection_bench <root>
//   large_collection_bench --readers <Colors.ini> <controls.xml> <CSV>...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ArcadeGUI_V2.hpp"
#include "game_list_model.hpp"
#include "EmulatorTab.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "components.hpp"
#include "external_game_files.hpp"
#include "quessel_csv.hpp"
#include "process_cpu.hpp"
#include "vx/app_paths.hpp"

namespace {

using namespace vx::app;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

using vx::bench::process_cpu_ms;

// Times `work` and whatever it left queued for the event loop.
void timed(const char* name, const std::function<void()>& work, const std::string& note = {}) {
    const double c0 = process_cpu_ms();
    const auto t0 = Steady::now();
    work();
    QApplication::processEvents();
    QApplication::processEvents();
    const double wall = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
    std::printf("%s_ms=%.2f %s_cpu_ms=%.2f %s\n", name, wall, name, process_cpu_ms() - c0, note.c_str());
    std::fflush(stdout);
}

void type_and_erase(const char* name, QLineEdit* entry, GameListView* list, const std::string& typed) {
    if (!entry) {
        std::printf("missing=%s\n", name);
        return;
    }
    entry->setFocus();
    const auto shown = [&] { return "shown=" + std::to_string(list ? list->filter().count() : -1); };
    for (const char c : typed) timed(name, [&] { QTest::keyClick(entry, c); }, shown());
    for (size_t i = 0; i < typed.size(); ++i)
        timed(name, [&] { QTest::keyClick(entry, Qt::Key_Backspace); }, shown());
}

int run_readers(const fs::path& ini, const fs::path& xml, const std::vector<fs::path>& csvs) {
    size_t sections = 0, games = 0;
    timed("colors_ini", [&] { sections = read_colors_ini(ini).data.size(); });
    timed("controls_xml", [&] { games = read_controls_xml(xml).data.size(); });
    std::printf("sections=%zu games=%zu\n", sections, games);
    bool csv_ok = true;
    for (const auto& csv : csvs) {
        size_t columns = 0;
        timed("csv", [&] {
            const auto catalog = vxgm::load_catalog(csv);
            columns = catalog.rows.empty() ? 0 : catalog.rows.front().size();
        });
        std::printf("csv_columns=%zu\n", columns);
        csv_ok = csv_ok && columns > 0;
    }
    // The nested controls.xml is cut off inside every game, so none of them
    // counts; the figure is the time to find that out.
    return sections > 0 && csv_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--readers")
        return run_readers(argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
    if (argc != 2) {
        std::cerr << "usage: large_collection_bench <root> | --readers <Colors.ini> <controls.xml>\n";
        return 2;
    }
    QApplication app(argc, argv);
    vx::override_app_root_for_tests(argv[1]);
    const AppModules modules = default_modules();

    // Boxes (the "Saved" after SAVE CHANGES) are answered without waiting.
    ScriptedDialogs dialogs;
    // A part that shows a box through the real dialogs before the scripted
    // ones are set (the EMULATOR tab's layout designer, when the deck's
    // picture cannot be shown) would hold the run forever: such a box is
    // closed within a few milliseconds and named on stderr.
    std::size_t boxes_closed = 0;
    QTimer box_closer;
    QObject::connect(&box_closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            const auto* message = qobject_cast<QMessageBox*>(box);
            std::cerr << "closed a box the real dialogs showed: " << box->windowTitle().toStdString() << ": "
                      << (message ? message->text().toStdString() : std::string()) << "\n";
            ++boxes_closed;
            box->reject();
        }
    });
    box_closer.start(5);
    QPointer<QWidget> root = new QWidget();
    std::unique_ptr<AppSession> session;
    std::unique_ptr<ArcadeGUI_V2> gui;
    timed("startup", [&] {
        session = std::make_unique<AppSession>(modules, Components{});
        gui = std::make_unique<ArcadeGUI_V2>(root, *session);
        gui->set_dialogs(&dialogs);
        root->show();
    });
    const size_t games = gui->session().model().games.db().size();
    std::printf("games=%zu tabs_failed=%zu boxes_closed=%zu\n", games, gui->build_errors().size(), boxes_closed);
    for (const auto& e : gui->build_errors()) std::cerr << e.label << ": " << e.error << "\n";
    if (games < 2) return 0;  // the empty-database start-up is all that is asked of it

    const std::string typed = "game number 12";
    gui->select_tab("main");
    QApplication::processEvents();
    type_and_erase("vexilon_key", root->findChild<QLineEdit*>("game_search"), gui->deck().game_listbox(), typed);

    GameListView* titles = gui->deck().game_listbox();
    for (const int row : {1, 2, 100, 5000, 3})
        timed("vexilon_select", [&] {
            titles->setCurrentIndex(titles->filter().index(std::min(row, titles->filter().count() - 1), 0));
        });

    gui->select_tab("gm");
    QApplication::processEvents();
    type_and_erase("gm_key", root->findChild<QLineEdit*>("gm_search"), gui->gm().gm_listbox(), typed);
    // Each save until its outcome is taken in from the worker that writes it.
    for (int i = 0; i < 3; ++i)
        timed("gm_save", [&] {
            gui->gm().gm_save_changes();
            const auto until = Steady::now() + std::chrono::seconds(30);
            AppState& state = gui->session().model();
            while ((state.saves->waiting() > 0 || state.games.writing()) && Steady::now() < until)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        });

    gui->select_tab("vyra");
    QApplication::processEvents();
    auto* emulator = dynamic_cast<EmulatorTab*>(gui->tab("vyra"));
    type_and_erase("emulator_key", emulator ? emulator->vyra_search() : nullptr, gui->vyra().vyra_listbox(), typed);

    for (int i = 0; i < 2; ++i) {
        timed("standalone_open", [&] { gui->windows().open_window(HostWindow::game_manager); });
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != root && w->isVisible()) w->close();
        QApplication::processEvents();
    }

    gui.reset();
    session.reset();
    delete root.data();
    return 0;
}
