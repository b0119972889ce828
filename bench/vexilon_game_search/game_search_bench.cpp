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
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "DeckTab.hpp"
#include "ScriptedDialogs.hpp"
#include "Theme.hpp"
#include "game_library.hpp"
#include "led_state.hpp"
#include "seams.hpp"

namespace {

using namespace vx::app;
using Clock = std::chrono::steady_clock;

// The tab's host without a main window: no other tabs, no service.
class BenchHost : public TabHost {
public:
    BenchHost() : window_(std::make_unique<QWidget>()) {}
    AppState& model() override { return model_; }
    AppEvents& events() override { return events_; }
    const Theme& theme() const override { return theme_; }
    DeckServices& deck() override { return deck_ ? *deck_ : null_deck_; }
    GameManagerServices& gm() override { return null_gm_; }
    FxEditorServices& fx_editor() override { return null_fx_; }
    EmulatorServices& vyra() override { return null_vyra_; }
    ConfigServices& controller() override { return null_controller_; }
    Dialogs& dialogs() override { return dialogs_; }
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override {
        std::cerr << context << ": " << trace << "\n";
        return {};
    }
    QWidget* window() const override { return window_.get(); }
    void open_window(HostWindow) override {}
    void quit_now() override {}

    DeckServices* deck_ = nullptr;

private:
    AppState model_;
    AppEvents events_;
    Theme theme_;
    ScriptedDialogs dialogs_;  // every question cancelled
    std::unique_ptr<QWidget> window_;
    NullDeckServices null_deck_;
    NullGameManagerServices null_gm_;
    NullFxEditorServices null_fx_;
    NullEmulatorServices null_vyra_;
    NullConfigServices null_controller_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: vexilon_game_search_bench <database.json>\n";
        return 2;
    }
    QApplication app(argc, argv);
    BenchHost host;
    AppState& s = host.model();
    s.deck.led_state = led::initial_led_state({});
    s.games.game_db = _load_game_db(argv[1]);
    if (s.games.game_db.size() < 2) {
        std::cerr << "no database at " << argv[1] << "\n";
        return 1;
    }
    DeckTab tab(host);
    host.deck_ = &tab;
    auto* frame = new QWidget(host.window());
    auto* layout = new QVBoxLayout(host.window());
    layout->addWidget(frame);
    const auto t0 = Clock::now();
    tab.build(frame);
    host.window()->resize(1400, 800);
    host.window()->show();
    QApplication::processEvents();
    std::printf("build_ms=%.1f games=%d\n", std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                tab.game_list->count());

    // The parts of one press with the whole list shown.
    {
        const auto t = Clock::now();
        const auto titles = filtered_titles(s.games.rows, "");
        const auto t1 = Clock::now();
        const CatalogRow* row = row_by_title(s.games.rows, titles.front());
        const GameSelection sel = describe_game_selection(s, *row);
        const auto t2 = Clock::now();
        host._load_controls_into_vexilon_preview(sel.controls, false, sel.modulation);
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
        std::printf("press_ms=%.2f shown=%d search=\"%s\"\n", ms, tab.game_list->count(),
                    tab.game_search->text().toStdString().c_str());
        QApplication::processEvents();
    };
    for (const char c : typed) timed([&] { QTest::keyClick(tab.game_search, c); });
    for (size_t i = 0; i < typed.size(); ++i) timed([&] { QTest::keyClick(tab.game_search, Qt::Key_Backspace); });
    return 0;
}
