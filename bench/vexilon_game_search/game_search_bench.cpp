// Builds the VEXILON tab offscreen on a copy of the given database, then
// types a search and erases it again, one key at a time, timing each key
// press: the title list refilled and the first match loaded (deck colours and
// modes, details, player cards).
//   vexilon_game_search_bench <database.json>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "AppState.hpp"
#include "DeckTab.hpp"
#include "TestHost.hpp"
#include "game_library.hpp"
#include "led_state.hpp"

namespace {

using namespace vx::app;
using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: vexilon_game_search_bench <database.json>\n";
        return 2;
    }
    QApplication app(argc, argv);
    // The tab's host without a main window: no other tabs, no service, and
    // no data folder (the database is read, never written).
    TestHost host;
    AppState& s = host.model();
    s.paths = AppPaths();
    s.settings.file.clear();
    s.deck.led_state = led::initial_led_state({});
    s.games.load(argv[1]);
    if (s.games.db().size() < 2) {
        std::cerr << "no database at " << argv[1] << "\n";
        return 1;
    }
    DeckTab tab(host);
    QWidget* frame = host.new_frame();
    const auto t0 = Clock::now();
    tab.build(frame);
    host.window()->resize(1400, 800);
    host.window()->show();
    QApplication::processEvents();
    std::printf("build_ms=%.1f games=%d\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                tab.game_list->filter().count());

    // The parts of one press with the whole list shown.
    {
        const auto t = Clock::now();
        const auto titles = filtered_titles(s.games.rows, "");
        const auto t1 = Clock::now();
        const CatalogRow* row = s.games.rows.find_by_rom(tab.game_list->filter().entry(0).rom);
        const GameSelection sel = describe_game_selection(s, *row);
        const auto t2 = Clock::now();
        _load_controls_into_vexilon_preview(host, sel.controls, false, sel.modulation);
        const auto t3 = Clock::now();
        tab._refresh_game_list(false);
        const auto t4 = Clock::now();
        tab._on_game_select();
        const auto t5 = Clock::now();
        const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
        std::printf("part filter_ms=%.2f describe_ms=%.2f deck_load_ms=%.2f list_fill_ms=%.2f select_ms=%.2f\n",
                    ms(t, t1), ms(t1, t2), ms(t2, t3), ms(t3, t4), ms(t4, t5));
    }

    // Typed, then erased: each key press refills the list from 10,000 rows
    // down to a few and back.
    const std::string typed = "game number 12";
    tab.game_search->setFocus();
    const auto timed = [&](const std::function<void()>& key) {
        const auto start = Clock::now();
        key();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("press_ms=%.2f shown=%d search=\"%s\"\n", ms, tab.game_list->filter().count(),
                    tab.game_search->text().toStdString().c_str());
        QApplication::processEvents();
    };
    for (const char c : typed) timed([&] { QTest::keyClick(tab.game_search, c); });
    for (size_t i = 0; i < typed.size(); ++i) timed([&] { QTest::keyClick(tab.game_search, Qt::Key_Backspace); });
    for (const auto& e : host.errors) std::cerr << e.context << ": " << e.trace << "\n";
    return 0;
}
