// Builds the GAME MANAGER tab offscreen on the database in <work> (with 100
// button maps written beside it), types a search and erases it again one key
// at a time, timing each key release (the title list refilled and the first
// match loaded into the editor), then times SAVE CHANGES a few times.
//   gamemanager_tab_search_bench <work folder holding VX_GameData_V3.json>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "AppState.hpp"
#include "GameManagerTab.hpp"
#include "TestHost.hpp"
#include "game_library.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"

namespace {

using namespace vx::app;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using vx::json;

double ms_since(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: gamemanager_tab_search_bench <work folder>\n";
        return 2;
    }
    QApplication app(argc, argv);
    const fs::path work = argv[1];
    // The tab's host without a main window: no other tabs, no service, the
    // window's reference libraries, every file in <work>.
    TestHost host;
    AppState& s = host.model();
    s.paths = AppPaths();
    s.settings.file.clear();
    s.paths.game_db_path = work / "VX_GameData_V3.json";
    s.paths.workstation_buttonmap_dir = work / "workstation" / "buttonmaps";
    s.paths.keymap_dir = work / "keymaps";
    s.paths.workstation_library_file = work / "VX_WorkstationLibrary.json";
    s.paths.animation_library_path = work / "VX_AnimationLibrary.json";
    ReferenceLibraries libraries(s);
    host.set_libraries(&libraries);
    s.deck.led_state = led::initial_led_state({});
    s.games.load(s.paths.game_db_path);
    if (s.games.db().size() < 2) {
        std::cerr << "no database at " << s.paths.game_db_path << "\n";
        return 1;
    }
    // 100 button maps, each colouring every LED.
    fs::create_directories(s.paths.workstation_buttonmap_dir);
    const json controls = led::_collect_controls_from_led_state(s.deck.led_state);
    for (int i = 0; i < 100; ++i) {
        const std::string name = "Bench Map " + std::to_string(i);
        vx::write_json_file(s.paths.workstation_buttonmap_dir / (name + ".json"),
                            json{{"name", name}, {"controls", controls}, {"saved_at", 1.0}}, 2);
    }
    host.libraries()->load_at_startup();

    GameManagerTab tab(host);
    QWidget* frame = host.new_frame();
    const auto t0 = Steady::now();
    tab.build(frame);
    host.window()->resize(1400, 900);
    host.window()->show();
    QApplication::processEvents();
    std::printf("build_ms=%.1f games=%d maps=%zu\n", ms_since(t0), tab.gm_listbox()->filter().count(),
                host.libraries()->keymap_library.size());

    const std::string typed = "game number 12";
    tab.gm_search()->setFocus();
    const auto timed = [&](const std::function<void()>& key) {
        const auto start = Steady::now();
        key();
        std::printf("release_ms=%.2f shown=%d search=\"%s\" loaded=%s\n", ms_since(start), tab.gm_listbox()->filter().count(),
                    tab.gm_search()->text().toStdString().c_str(), tab.gm_selected_rom().value_or("").c_str());
        QApplication::processEvents();
    };
    for (const char c : typed) timed([&] { QTest::keyClick(tab.gm_search(), c); });
    for (size_t i = 0; i < typed.size(); ++i) timed([&] { QTest::keyClick(tab.gm_search(), Qt::Key_Backspace); });

    for (int i = 0; i < 5; ++i) {
        tab.set_gm_field("year", std::to_string(1990 + i));
        const auto start = Steady::now();
        tab.gm_save_changes();
        std::printf("save_ms=%.1f saved=%zu\n", ms_since(start), host.prompts.count("Saved"));
        QApplication::processEvents();
    }
    // The pieces of one save, each alone.
    {
        auto t = Steady::now();
        (void)vx::_safe_load_json(s.paths.game_db_path);
        std::printf("piece_parse_check_ms=%.1f\n", ms_since(t));
        t = Steady::now();
        (void)s.games.save(s.paths.game_db_path);
        std::printf("piece_whole_write_ms=%.1f\n", ms_since(t));
        t = Steady::now();
        _upsert_catalog_row(s);
        std::printf("piece_catalogue_ms=%.1f\n", ms_since(t));
        t = Steady::now();
        tab._refresh_gm_list(false);
        std::printf("piece_list_ms=%.1f\n", ms_since(t));
        t = Steady::now();
        tab._refresh_gm_list(true);
        std::printf("piece_list_load_ms=%.1f\n", ms_since(t));
        t = Steady::now();
        host.libraries()->_refresh_keymap_library();
        std::printf("piece_keymaps_ms=%.1f\n", ms_since(t));
    }
    for (const auto& e : host.errors) std::cerr << e.context << ": " << e.trace << "\n";
    return host.prompts.count("Saved") == 5 ? 0 : 1;
}
