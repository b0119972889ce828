/*
 * Gives each test its own folder tree, environment and scripted dialogs, so that QuesselData works
 * on real files without a live service. SetUp points the application root and the LUMORA variables
 * at test values. A test then places its files with write_fixtures and calls open, in that order,
 * and reads what a save left on disk through file_db.
 */
#pragma once
// A temporary application root with a small catalog and game database, as
// the standalone game manager finds them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "QuesselData.hpp"
#include "QuesselPreview.hpp"
#include "scripted_prompts.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {

namespace vt = vx::testing;

// Quoted commas, a quoted line break with a doubled quote, a short record,
// a title without letters or digits, and a column the window ignores.
inline const char* const FIXTURE_CATALOG =
    "Rank,Game Name,Developer,Year,Platforms,Genres,Recommended Platform,ROM\r\n"
    "12,Pac-Man,Namco,1980,Arcade,Maze,MAME,ignored\r\n"
    "#3,\"Street Fighter II, The World Warrior\",Capcom,1991,\"Arcade, SNES\",Fighter,MAME,sf2\r\n"
    "\r\n"
    ",\"Say \"\"Hi\"\"\nTwice\",Somebody\n"
    "7,???,Nobody,1999,,,,,extra\n";

// The records differ in what decides their status: sf2 alone has all three profile keys beside its
// controls, pacman lacks default_fx, and the others have no filled controls. The keys are not in
// sorted order, so a sorted list can be told from file order.
inline const char* const FIXTURE_DB = R"({
    "pacman": {
        "controls": {"P1_A": "255,0,0|0,0,0"},
        "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "AUTO", "events": {"GAME_START": {"animation": "RAINBOW"}}},
        "vendor": "",
        "metadata": {"players": "2"}
    },
    "sf2": {
        "controls": {"P1_A": "1,2,3|4,5,6|7,8,9|0,0,0", "P1_R1": "#00ff00"},
        "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "AUTO", "default_fx": ""},
        "fx": {"rainbow": false, "breath": true, "strobe": false, "fade": false},
        "speed": 1.5,
        "vendor": "Capcom"
    },
    "pac_man": {"full_name": "Pac Man Clone", "vendor": "Bootleg"},
    "!Demo": {"controls": {}},
    "default": {"profile": {"controller_mode": "ARCADE_PANEL"}, "controls": {}, "fx": {"rainbow": true}, "speed": 3.0}
})";

class QuesselFixture : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        // The port comes from a closed socket helper, so a connection attempt finds no service of
        // the machine running the tests.
        setenv("LUMORA_PORT", std::to_string(closed_.port()).c_str(), 1);
        setenv("LUMORA_HOST", "127.0.0.1", 1);
        unsetenv("LUMORA_PINMAP");
        db_file_ = root_.path() / "data" / "games" / "VX_GameData_V3.json";
    }
    void TearDown() override {
        unsetenv("LUMORA_PORT");
        unsetenv("LUMORA_HOST");
    }

    // An empty argument leaves that file as it is on disk, whether absent or from an earlier call.
    void write_fixtures(const std::string& db = FIXTURE_DB, const std::string& catalog = FIXTURE_CATALOG) {
        if (!db.empty()) vt::write_text(db_file_, db);
        if (!catalog.empty()) vt::write_text(root_.path() / "Top100_Games.csv", catalog);
    }
    QuesselData::Paths paths() const { return {root_.path(), db_file_, root_.path() / "Top100_Games.csv"}; }
    std::unique_ptr<QuesselData> open(QuesselPreview* preview = nullptr) {
        auto data = std::make_unique<QuesselData>(prompts_, preview, paths());
        data->refresh_list();
        return data;
    }
    // Position in rows() of the first row with this ROM key.
    static std::size_t row_of(const QuesselData& d, const std::string& key) {
        for (std::size_t i = 0; i < d.rows().size(); ++i)
            if (d.rows()[i]._rom_key == key) return i;
        // Marks the test as failed without stopping it; the 0 returned next is then not the row
        // asked for.
        ADD_FAILURE() << "no row for " << key;
        return 0;
    }
    json file_db() const { return json::parse(vt::read_text(db_file_)); }

    vt::TempDir root_;
    vt::ClosedTcpPort closed_;
    ScriptedPrompts prompts_;
    fs::path db_file_;
};

}  // namespace vx::app
