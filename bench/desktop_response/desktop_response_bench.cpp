// Runs the real main window, every tab built (offscreen), on an application
// root and measures in process CPU time (CLOCK_PROCESS_CPUTIME_ID) what the
// operator waits for; the machine is shared, so the driver script takes the
// least of several repeats.
//
//   desktop_response_bench --make-library <file> <count> <wav folder>
//       writes an FX library of <count> effects built from generated sounds
//       (analysis and BUILD SEQ as the FX editor does), without the
//       built-in entries, as a library brought from elsewhere.
//   desktop_response_bench --startup <root>
//       "startup_cpu_ms=<cpu> startup_gui_cpu_ms=<cpu> startup_ms=<wall>
//       rss_mb=<resident memory>": the window built and shown, what it
//       queued done; the process's CPU time and the GUI thread's alone (a
//       worker's time is in the first, and the window does not wait for it).
//       Then "library_ms=<wall> library_cpu_ms=<cpu> library_gui_cpu_ms=<cpu>
//       fx=<records>": the FX library in and its lists filled in, from the
//       same start.
//   desktop_response_bench --tabs <root> <repeats>
//       "tab <left> <entered> cpu_ms=<cpu>" for every ordered pair of tabs:
//       the change and whatever it leaves queued (the FX EDITOR tab's
//       delayed refresh included).
//   desktop_response_bench --games <root> <repeats>
//       "click <list> cpu_ms=<cpu>" for a click in the VEXILON, GAME MANAGER
//       and EMULATOR game lists, and "save cpu_ms=<cpu> click_gui_cpu_ms=<cpu>
//       gui_cpu_ms=<cpu> wall_ms=<wall>" for SAVE CHANGES: the process's CPU
//       time until the window shows the saved game (the write on the save
//       queue's worker included), the GUI thread's for the click alone and
//       until then, and the wall time until then.
//   desktop_response_bench --save-to-lib <root> <repeats>
//       "save_to_lib click_gui_cpu_ms=<cpu> gui_cpu_ms=<cpu> wall_ms=<wall>
//       library_mb=<file size>": SAVE TO LIB of a new effect into the
//       root's FX library, the GUI thread's CPU time for the click alone
//       and until the library took the written effect in, and the wall
//       time until then; then "save_to_lib_pair gui_cpu_ms=<cpu>
//       wall_ms=<wall>" for two SAVE TO LIB clicks back to back, until both
//       were taken in.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "ArcadeGUI_V2.hpp"
#include "AudioFXEngine.hpp"
#include "FXLibrary.hpp"
#include "FxEditorTab.hpp"
#include "fx_library_page.hpp"
#include "ScriptedDialogs.hpp"
#include "app_modules.hpp"
#include "audio_wav_writer.hpp"
#include "components.hpp"
#include "fx_library_records.hpp"
#include "game_list_model.hpp"
#include "process_cpu.hpp"
#include "vx/app_paths.hpp"

namespace {

using namespace vx::app;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

using vx::bench::process_cpu_ms;
using vx::bench::thread_cpu_ms;

double rss_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// Runs the event loop until nothing is left for it to do now and no delayed
// FX refresh is pending (bounded, so a stuck timer cannot hang the run).
void settle(ArcadeGUI_V2& gui) {
    const auto until = Steady::now() + std::chrono::seconds(10);
    // A save is written on a worker and taken in when it comes back.
    const auto busy = [&] {
        return gui.session().fx_refresh_pending() || gui.session().model().saves->waiting() > 0 || gui.session().model().games.writing();
    };
    do {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        if (busy()) QTest::qWait(1);
    } while (busy() && Steady::now() < until);
    QApplication::processEvents();
}

// A sound of `seconds`: a beat of decaying low thumps over a tone that
// slides with `seed`, so every effect is different.
std::vector<long long> made_sound(int seed, double seconds) {
    const int rate = 44100;
    std::vector<long long> out(static_cast<std::size_t>(seconds * rate));
    const double tone = 220.0 + 37.0 * seed;
    const double beat = 0.35 + 0.01 * seed;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double since = std::fmod(t, beat);
        const double thump = std::exp(-since * 18.0) * std::sin(2 * M_PI * 60.0 * t);
        const double melody = 0.3 * std::sin(2 * M_PI * (tone + 40.0 * std::sin(t * 0.5)) * t);
        const double hiss = 0.05 * std::sin(2 * M_PI * 5000.0 * t + seed);
        out[i] = static_cast<long long>(12000.0 * (thump + melody + hiss));
    }
    return out;
}

int make_library(const fs::path& file, int count, const fs::path& wavs) {
    fs::create_directories(wavs);
    fs::create_directories(file.parent_path());
    FXLibrary library(file);
    const AudioFXEngine engine;
    for (int i = 0; i < count; ++i) {
        const fs::path wav = wavs / ("effect" + std::to_string(i) + ".wav");
        vx::testing::write_wav(wav, 1, 44100, 2, made_sound(i, 40.0 + i % 5));
        fx::SaveInputs in;
        in.name = "Sound effect " + std::to_string(i);
        in.editor_state = fx::editor_state_from_row(fx::_legacy_effect_editor_profile("rainbow"));
        in.audio_sequence = engine.build_sequence(engine.analyze_wav(wav));
        in.audio_source_path = wav.string();
        in.audio_wav_path = wav.string();
        in.fx_assignments = {{"P1_A", "bass"}, {"P1_B", "mid"}};
        library.save_fx(fx::fx_save_record(in));
    }
    std::error_code ec;
    std::printf("library_records=%d library_mb=%.1f\n", count, fs::file_size(file, ec) / 1e6);
    return 0;
}

struct Window {
    ScriptedDialogs dialogs;
    QPointer<QWidget> root = new QWidget();
    std::unique_ptr<AppSession> session;
    std::unique_ptr<ArcadeGUI_V2> gui;
    ~Window() {
        gui.reset();
        session.reset();
        delete root.data();
    }
    void open() {
        session = std::make_unique<AppSession>(default_modules(), Components{});
        gui = std::make_unique<ArcadeGUI_V2>(root, *session);
        gui->set_dialogs(&dialogs);
        root->resize(1920, 1080);
        root->show();
        settle(*gui);
        for (const auto& e : gui->build_errors()) std::cerr << e.label << ": " << e.error << "\n";
    }
};

const std::vector<std::string> TABS = {"main", "gm", "fx_editor", "vyra", "controller"};

int run_tabs(int repeats) {
    Window w;
    w.open();
    ArcadeGUI_V2& gui = *w.gui;
    for (int r = 0; r < repeats; ++r)
        for (const auto& left : TABS)
            for (const auto& entered : TABS) {
                if (left == entered) continue;
                gui.select_tab(left);
                settle(gui);
                const double c0 = process_cpu_ms();
                gui.select_tab(entered);
                settle(gui);
                std::printf("tab %s %s cpu_ms=%.2f\n", left.c_str(), entered.c_str(), process_cpu_ms() - c0);
            }
    return 0;
}

void click(const char* name, ArcadeGUI_V2& gui, const std::string& tab, GameListView* list, int row) {
    if (!list || list->filter().count() < 2) {
        std::printf("missing=%s\n", name);
        return;
    }
    gui.select_tab(tab);
    settle(gui);
    const double c0 = process_cpu_ms();
    list->setCurrentIndex(list->filter().index(row % list->filter().count(), 0));
    settle(gui);
    std::printf("click %s cpu_ms=%.2f\n", name, process_cpu_ms() - c0);
}

int run_games(int repeats) {
    Window w;
    w.open();
    ArcadeGUI_V2& gui = *w.gui;
    std::printf("games=%zu\n", gui.session().model().games.db().size());
    for (int r = 0; r < repeats; ++r) {
        click("vexilon", gui, "main", gui.deck().game_listbox(), 3 + 997 * r);
        click("gm", gui, "gm", gui.gm().gm_listbox(), 5 + 1013 * r);
        click("emulator", gui, "vyra", gui.vyra().vyra_listbox(), 7 + 991 * r);
    }
    gui.select_tab("gm");
    settle(gui);
    for (int r = 0; r < repeats; ++r) {
        const double c0 = process_cpu_ms();
        const double g0 = thread_cpu_ms();
        const auto t0 = Steady::now();
        gui.gm().gm_save_changes();
        const double click = thread_cpu_ms() - g0;
        settle(gui);
        const double wall = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
        std::printf("save cpu_ms=%.2f click_gui_cpu_ms=%.2f gui_cpu_ms=%.2f wall_ms=%.2f\n", process_cpu_ms() - c0,
                    click, thread_cpu_ms() - g0, wall);
    }
    return 0;
}

int run_startup() {
    const double c0 = process_cpu_ms();
    const double g0 = thread_cpu_ms();
    const auto t0 = Steady::now();
    const auto wall_ms = [&] { return std::chrono::duration<double, std::milli>(Steady::now() - t0).count(); };
    Window w;
    w.open();
    std::printf("startup_cpu_ms=%.2f startup_gui_cpu_ms=%.2f startup_ms=%.2f rss_mb=%.1f games=%zu\n",
                process_cpu_ms() - c0, thread_cpu_ms() - g0, wall_ms(), rss_mb(), w.gui->session().model().games.db().size());
    // The library is in once the session holds it (bounded: a library that
    // never comes is reported as missing, not waited for).
    const auto& effects = w.gui->session().model().effects;
    QTest::qWaitFor([&] { return effects.fx_library != nullptr; }, 60000);
    settle(*w.gui);
    std::printf("library_ms=%.2f library_cpu_ms=%.2f library_gui_cpu_ms=%.2f fx=%zu\n", wall_ms(),
                process_cpu_ms() - c0, thread_cpu_ms() - g0, effects.fx_library ? effects.fx_library->_db["fx"].size() : 0);
    return 0;
}

int run_save_to_lib(int repeats) {
    Window w;
    w.open();
    ArcadeGUI_V2& gui = *w.gui;
    const auto& effects = gui.session().model().effects;
    QTest::qWaitFor([&] { return effects.fx_library != nullptr; }, 60000);
    auto* tab = dynamic_cast<FxEditorTab*>(gui.tab("fx_editor"));
    if (!effects.fx_library || !tab) {
        std::printf("missing=fx_library\n");
        return 1;
    }
    gui.select_tab("fx_editor");
    settle(gui);
    std::error_code ec;
    const double mb = fs::file_size(effects.fx_library->path(), ec) / 1e6;
    for (int r = 0; r < repeats; ++r) {
        const std::string name = "Bench save " + std::to_string(r);
        w.dialogs.texts = {name};
        const double g0 = thread_cpu_ms();
        const auto t0 = Steady::now();
        tab->library().fx_save_to_library();
        const double click = thread_cpu_ms() - g0;
        settle(gui);
        const double wall = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
        const bool saved = effects.fx_library->get_fx_by_name(name) != nullptr;
        std::printf("save_to_lib click_gui_cpu_ms=%.2f gui_cpu_ms=%.2f wall_ms=%.2f library_mb=%.1f%s\n", click,
                    thread_cpu_ms() - g0, wall, mb, saved ? "" : " missing=saved");
    }
    // Two back to back: the second is written onto the file the first left,
    // which the library has not taken in yet, so it comes back whole.
    for (int r = 0; r < repeats; ++r) {
        const std::string first = "Bench pair " + std::to_string(r) + " a", second = "Bench pair " + std::to_string(r) + " b";
        w.dialogs.texts = {first, second};
        const double g0 = thread_cpu_ms();
        const auto t0 = Steady::now();
        tab->library().fx_save_to_library();
        tab->library().fx_save_to_library();
        settle(gui);
        const double wall = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
        const bool saved = effects.fx_library->get_fx_by_name(first) && effects.fx_library->get_fx_by_name(second);
        std::printf("save_to_lib_pair gui_cpu_ms=%.2f wall_ms=%.2f library_mb=%.1f%s\n", thread_cpu_ms() - g0, wall, mb,
                    saved ? "" : " missing=saved");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--make-library" && argc == 5) return make_library(argv[2], std::atoi(argv[3]), argv[4]);
    if ((mode == "--startup" && argc == 3) ||
        ((mode == "--tabs" || mode == "--games" || mode == "--save-to-lib") && argc == 4)) {
        QApplication app(argc, argv);
        vx::override_app_root_for_tests(argv[2]);
        if (mode == "--startup") return run_startup();
        const int repeats = std::max(1, std::atoi(argv[3]));
        if (mode == "--save-to-lib") return run_save_to_lib(repeats);
        return mode == "--tabs" ? run_tabs(repeats) : run_games(repeats);
    }
    std::cerr << "usage: desktop_response_bench --make-library <file> <count> <wav folder>\n"
                 "       desktop_response_bench --startup <root>\n"
                 "       desktop_response_bench --tabs|--games|--save-to-lib <root> <repeats>\n";
    return 2;
}
