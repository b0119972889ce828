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
#include <QVBoxLayout>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "GameManagerTab.hpp"
#include "ScriptedDialogs.hpp"
#include "Theme.hpp"
#include "game_library.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "seams.hpp"

namespace {

using namespace vx::app;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;
using vx::json;

// The tab's host without a main window: no other tabs, no service, the
// window's reference libraries.
class BenchHost : public TabHost {
public:
    explicit BenchHost(const fs::path& work) : window_(std::make_unique<QWidget>()) {
        model_.paths.game_db_path = work / "VX_GameData_V3.json";
        model_.paths.workstation_buttonmap_dir = work / "workstation" / "buttonmaps";
        model_.paths.keymap_dir = work / "keymaps";
        model_.paths.workstation_library_file = work / "VX_WorkstationLibrary.json";
        model_.paths.animation_library_path = work / "VX_AnimationLibrary.json";
        libraries_ = std::make_unique<ReferenceLibraries>(model_);
    }
    AppState& model() override { return model_; }
    AppEvents& events() override { return events_; }
    const Theme& theme() const override { return theme_; }
    DeckServices& deck() override { return null_deck_; }
    GameManagerServices& gm() override { return gm_ ? *gm_ : null_gm_; }
    FxEditorServices& fx_editor() override { return null_fx_; }
    EmulatorServices& vyra() override { return null_vyra_; }
    ConfigServices& controller() override { return null_controller_; }
    ReferenceLibraries* libraries() override { return libraries_.get(); }
    Dialogs& dialogs() override { return dialogs_; }
    std::string _log_runtime_error(const std::string& context, const std::string& trace) override {
        std::cerr << context << ": " << trace << "\n";
        return {};
    }
    QWidget* window() const override { return window_.get(); }
    void open_window(HostWindow) override {}
    void quit_now() override {}

    GameManagerServices* gm_ = nullptr;
    ScriptedDialogs dialogs_;

private:
    AppState model_;
    AppEvents events_;
    Theme theme_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<ReferenceLibraries> libraries_;
    NullDeckServices null_deck_;
    NullGameManagerServices null_gm_;
    NullFxEditorServices null_fx_;
    NullEmulatorServices null_vyra_;
    NullConfigServices null_controller_;
};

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
    BenchHost host(work);
    AppState& s = host.model();
    s.deck.led_state = led::initial_led_state({});
    s.games.game_db = _load_game_db(s.paths.game_db_path);
    if (s.games.game_db.size() < 2) {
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
    host.gm_ = &tab;
    auto* frame = new QWidget(host.window());
    auto* layout = new QVBoxLayout(host.window());
    layout->addWidget(frame);
    const auto t0 = Steady::now();
    tab.build(frame);
    host.window()->resize(1400, 900);
    host.window()->show();
    QApplication::processEvents();
    std::printf("build_ms=%.1f games=%d maps=%zu\n", ms_since(t0), tab.gm_listbox()->count(),
                host.libraries()->keymap_library.size());

    const std::string typed = "game number 12";
    tab.gm_search()->setFocus();
    const auto timed = [&](const std::function<void()>& key) {
        const auto start = Steady::now();
        key();
        std::printf("release_ms=%.2f shown=%d search=\"%s\" loaded=%s\n", ms_since(start), tab.gm_listbox()->count(),
                    tab.gm_search()->text().toStdString().c_str(), tab.gm_selected_rom().value_or("").c_str());
        QApplication::processEvents();
    };
    for (const char c : typed) timed([&] { QTest::keyClick(tab.gm_search(), c); });
    for (size_t i = 0; i < typed.size(); ++i) timed([&] { QTest::keyClick(tab.gm_search(), Qt::Key_Backspace); });

    for (int i = 0; i < 5; ++i) {
        tab.set_gm_field("year", std::to_string(1990 + i));
        const auto start = Steady::now();
        tab.gm_save_changes();
        std::printf("save_ms=%.1f saved=%zu\n", ms_since(start), host.dialogs_.count("Saved"));
        QApplication::processEvents();
    }
    // The pieces of one save, each alone.
    {
        auto t = Steady::now();
        (void)vx::_safe_load_json(s.paths.game_db_path);
        std::printf("piece_parse_check_ms=%.1f\n", ms_since(t));
        t = Steady::now();
        (void)_save_game_db(s.games.game_db, s.paths.game_db_path);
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
    return host.dialogs_.count("Saved") == 5 ? 0 : 1;
}
