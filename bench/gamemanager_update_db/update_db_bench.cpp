// Opens the standalone game manager window offscreen on a copy of the given
// database, selects one game and times UPDATE DB several times; then once
// more after another writer saved the file in between.
//   gamemanager_update_db_bench <database.json> [saves]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <stdlib.h>

#include <QApplication>
#include <QTreeWidget>

#include "VXGameManager.hpp"
#include "fake_listener.hpp"
#include "vx/app_paths.hpp"
#include "vx/game_db.hpp"
#include "vx/json_io.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Stands in for the real dialogs so that no save waits for an operator: notices are dropped,
// warnings and errors go to stderr, and each question is answered with no or as cancelled.
class SilentPrompts : public vx::app::QuesselPrompts {
public:
    void information(const std::string&, const std::string&) override {}
    void warning(const std::string& t, const std::string& m) override { std::cerr << t << ": " << m << "\n"; }
    void error(const std::string& t, const std::string& m) override { std::cerr << t << ": " << m << "\n"; }
    bool ask_yes_no(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> ask_text(const std::string&, const std::string&) override { return std::nullopt; }
    std::optional<std::string> choose_color() override { return std::nullopt; }
};

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: gamemanager_update_db_bench <database.json> [saves]\n";
        return 2;
    }
    // atoi gives 0 for text that is not a number, so "abc", "0" and "-3" all end up as one save;
    // without the argument there are seven.
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    // A writable array, because mkdtemp replaces the X's in place with the name of the folder it
    // creates.
    char tmpl[] = "/tmp/vx-gm-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path root = tmpl;
    const fs::path db = root / "data" / "games" / "VX_GameData_V3.json";
    fs::create_directories(db.parent_path());
    // The saves below write to this copy, so the database named on the command line stays as it
    // was.
    fs::copy_file(argv[1], db);
    vx::override_app_root_for_tests(root);

    vx::testing::FakeListener service;
    setenv("LUMORA_PORT", std::to_string(service.port()).c_str(), 1);
    setenv("LUMORA_HOST", "127.0.0.1", 1);
    // Must be set before QApplication is constructed, which picks its platform then. The final 0
    // keeps a platform the caller has already chosen, while the two settings above overwrite
    // theirs.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    int rc = 0;
    {
        auto* top = new QWidget(nullptr, Qt::Window);
        auto t0 = Clock::now();
        auto* window = new vx::app::StableQuesselManager(top, std::make_unique<SilentPrompts>());
        top->show();
        QApplication::processEvents();
        std::printf("open_ms=%.1f rows=%d\n", ms_since(t0), window->tree()->topLevelItemCount());

        QTreeWidget* tree = window->tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(6) == "game05000") tree->setCurrentItem(tree->topLevelItem(i));
        // Checks that the selection reached the window's data; if not, rc becomes 1 and both the
        // timed saves and the merge are skipped.
        if (window->data().current_rom() != "game05000") {
            std::cerr << "game05000 not listed\n";
            rc = 1;
        }
        for (int n = 0; n < saves && rc == 0; ++n) {
            // Changes a different entry before each save: n = 0 to 16 takes indexes 0 to 16, and n
            // = 17 starts again at 0.
            window->data().editor().primary[n % 17] = "#0a0b0c";
            t0 = Clock::now();
            window->save_game();
            std::printf("update_db_ms=%.1f\n", ms_since(t0));
            std::fflush(stdout);
        }
        if (rc == 0) {
            // Another writer saves the file in between: re-read and merge.
            vx::json other = vx::load_game_db(db);
            // Added straight to the file, behind the open window's back, so the next save meets a
            // record it has not loaded.
            other["added_by_the_tab"] = vx::json{{"controls", vx::json::object()}};
            vx::write_json_file(db, other, 4);
            t0 = Clock::now();
            window->save_game();
            std::printf("update_db_merge_ms=%.1f\n", ms_since(t0));
            // Reads the file again from disk, since the merge time only counts if the added record
            // survived the save.
            if (!vx::load_game_db(db).contains("added_by_the_tab")) {
                std::cerr << "the other writer's record was lost\n";
                rc = 1;
            }
        }
        // Widgets have to be gone before the QApplication, which lives until main returns.
        delete top;
    }
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw, and the result of the run
    // stands.
    fs::remove_all(root, ec);
    return rc;
}
