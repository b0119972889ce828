// The GAME MANAGER tab on a test host in a temporary root with a real
// database file: the list and its search, loading a record, NEW GAME, SAVE
// CHANGES, DELETE GAME and LOAD DB, through the tab's own buttons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "GameManagerTab.hpp"
#include "ModernButton.hpp"
#include "TestHost.hpp"
#include "external_game_files.hpp"
#include "game_db_save.hpp"
#include "game_library.hpp"
#include "game_transfer.hpp"
#include "guarded.hpp"
#include "lock_holder.hpp"
#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/game_db.hpp"
#include "vx_testing.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
namespace vt = vx::testing;

class GmHost : public TestHost {
public:
    std::vector<std::pair<std::string, std::string>> selections;
    std::vector<std::string> reference_refreshes;  // the reasons of libraries_changed
    GmHost() {
        QObject::connect(&events(), &AppEvents::libraries_changed,
                         [this](const std::string& reason) { reference_refreshes.push_back(reason); });
    }
    void select_game(const std::string& rom, const std::string& source) override {
        selections.emplace_back(rom, source);
        TestHost::select_game(rom, source);
    }
};

class GmTab : public ::testing::Test {
protected:
    void SetUp() override {
        vx::override_app_root_for_tests(root_.path());
        fs::create_directories(root_ / "data" / "config");
        vt::write_text(root_ / "data" / "games" / "VX_GameData_V3.json", R"({
            "PacMan": {"metadata": {"players": 2, "year": "1980"}, "vendor": "Namco",
                       "catalog_base": {"title": "Pac-Man", "developer": "Namco"},
                       "controls": {"P1_A": "255,255,0|0,0,0|0,0,0|0,0,0"}},
            "sf2": {"catalog_override": {"title": "Street Fighter II"},
                    "profile": {"controller_mode": "XINPUT_XBOX", "fx_on_start": "RAINBOW"}},
            "galaga": {"catalog_override": {"title": "Galaga"}}})");
        host_ = std::make_unique<GmHost>();
        host_->model().games.load(host_->model().paths.game_db_path);
        previous_sink_ = set_failure_sink([this](const std::string& c, const FailureText&) { failures_.push_back(c); });
    }
    void TearDown() override {
        set_failure_sink(previous_sink_);
        tab_.reset();
        host_.reset();
    }
    GameManagerTab& build() {
        tab_ = std::make_unique<GameManagerTab>(*host_);
        tab_->build(host_->new_frame());
        host_->window()->show();
        QApplication::processEvents();
        return *tab_;
    }
    void click(const std::string& caption) {
        ModernButton* b = tab_->button(caption);
        ASSERT_NE(b, nullptr) << caption;
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    void type(const std::string& key, const std::string& text) {
        auto* entry = qobject_cast<QLineEdit*>(tab_->field_widget(key));
        ASSERT_NE(entry, nullptr) << key;
        entry->selectAll();
        QTest::keyClicks(entry, QString::fromStdString(text));
    }
    std::string shown(const std::string& key) {
        QWidget* w = tab_->field_widget(key);
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
        return "<no widget>";
    }
    std::vector<std::string> lines() {
        return line_texts(tab_->gm_listbox());
    }
    json file_db() { return load_game_db(host_->model().paths.game_db_path); }
    ScriptedDialogs& prompts() { return host_->prompts; }

    vt::TempDir root_;
    std::unique_ptr<GmHost> host_;
    std::unique_ptr<GameManagerTab> tab_;
    FailureSink previous_sink_;
    std::vector<std::string> failures_;
};

TEST_F(GmTab, TheBuilderListsTheCatalogueAndLoadsTheFirstGame) {
    GameManagerTab& tab = build();
    EXPECT_TRUE(tab.has_game_list());
    EXPECT_TRUE(tab.has_editor_fields());
    EXPECT_EQ(lines(), (std::vector<std::string>{"Galaga", "Pac-Man", "Street Fighter II"}));
    EXPECT_EQ(tab.count_line(), "DB: 3 (VX_GameData_V3.json)  |  Library: 3  |  Showing: 3");
    EXPECT_EQ(tab.gm_selected_rom(), "galaga");
    EXPECT_EQ(host_->selections.back(), (std::pair<std::string, std::string>{"galaga", "gm"}));
    EXPECT_EQ(shown("gm_event_GAME_START"), "NONE");

    // A released key in the search filters and loads the first match.
    tab.gm_search()->setFocus();
    QTest::keyClicks(tab.gm_search(), "fight");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Street Fighter II"}));
    EXPECT_EQ(tab.count_line(), "DB: 3 (VX_GameData_V3.json)  |  Library: 3  |  Showing: 1 (filtered)");
    EXPECT_EQ(tab.gm_selected_rom(), "sf2");
    EXPECT_EQ(shown("title"), "Street Fighter II");
    EXPECT_EQ(shown("controller_mode"), "XINPUT_XBOX");
    EXPECT_EQ(shown("lighting_policy"), "AUTO");
    EXPECT_EQ(shown("gm_event_GAME_START"), "RAINBOW (Current Deck)");
    EXPECT_EQ(shown("event_summary"), "Configured: GAME_START:RAINBOW (Current Deck)");
    EXPECT_EQ(shown("preview_status"), "Preview: Ready");
    EXPECT_NE(tab.event_details().find("GAME_START: RAINBOW (Current Deck)\n"), std::string::npos);
    // Loading a record leaves the stored record as it was.
    EXPECT_FALSE(host_->model().games.db()["sf2"]["profile"].contains("events"));

    // A search matching nothing leaves the editor as it was.
    QTest::keyClicks(tab.gm_search(), "zzz");
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(tab.gm_selected_rom(), "sf2");

    // Picking a line loads it with its real database key.
    tab.clear_gm_search();
    tab._refresh_gm_list(false);
    ASSERT_TRUE(choose(tab.gm_listbox(), "Pac-Man"));
    EXPECT_EQ(tab.gm_selected_rom(), "PacMan");
    EXPECT_EQ(shown("rom_key"), "PacMan");
    EXPECT_EQ(shown("players"), "2");
    EXPECT_EQ(shown("vendor"), "Namco");
}

// The editor loads the record a pick announced (under the key it carried),
// not the one it would find in the database again; NEW GAME of another
// window's library empties it.
TEST_F(GmTab, TheEditorLoadsWhatThePickCarriedAndEmptiesForANewGameAskedElsewhere) {
    GameManagerTab& tab = build();
    const json carried = {{"catalog_base", {{"title", "Pac-Man"}}}, {"vendor", "Carried"}};
    Q_EMIT host_->events().game_selected("PacMan", "main", carried, json::object());
    EXPECT_EQ(highlighted(tab.gm_listbox()), "Pac-Man");
    EXPECT_EQ(tab.gm_selected_rom(), "PacMan");
    EXPECT_EQ(shown("vendor"), "Carried");

    Q_EMIT host_->events().new_game_requested();
    EXPECT_EQ(tab.gm_selected_rom(), "");
    EXPECT_EQ(shown("vendor"), "");
    EXPECT_EQ(shown("rom_key"), "");
}

TEST_F(GmTab, NewGameSavesIntoTheExistingRecordOfItsTitlesKey) {
    GameManagerTab& tab = build();
    // A save writes only what the operator changed: the numeric player
    // count stays as it is.
    ASSERT_TRUE(choose(tab.gm_listbox(), "Pac-Man"));
    click("SAVE CHANGES");
    EXPECT_EQ(file_db()["pacman"]["metadata"]["players"], 2);

    click("NEW GAME");
    EXPECT_EQ(tab.gm_selected_rom(), "");
    EXPECT_EQ(shown("title"), "");
    EXPECT_EQ(shown("controller_mode"), "ARCADE_PANEL");
    EXPECT_EQ(shown("event_summary"), "Configured: NONE");
    EXPECT_TRUE(tab.override_check()->isChecked());

    type("title", "!!!");
    click("SAVE CHANGES");
    EXPECT_EQ(prompts().shown.back(), (ScriptedDialogs::Shown{"warning", "Missing ROM Key", "Unable to generate ROM key."}));

    // The record stored as "PacMan" is the game "pacman": its first save
    // moved it to that key.
    const json base_before = host_->model().games.db()["pacman"]["catalog_base"];
    type("title", "Pac-Man!");
    type("year", "1981");
    click("SAVE CHANGES");
    EXPECT_EQ(prompts().shown.back(), (ScriptedDialogs::Shown{"information", "Saved", "Game 'pacman' saved."}));
    json db = file_db();
    ASSERT_EQ(db.size(), 3u);
    EXPECT_EQ(db["pacman"]["catalog_override"]["title"], "Pac-Man!");
    EXPECT_EQ(db["pacman"]["catalog_override"]["year"], "1981");
    EXPECT_EQ(db["pacman"]["catalog_base"], base_before);
    EXPECT_EQ(db["pacman"]["controls"]["P1_A"], "255,255,0|0,0,0|0,0,0|0,0,0");
    EXPECT_EQ(db["pacman"]["metadata"]["year"], "1980");
    EXPECT_EQ(db["pacman"]["vendor"], "");
    EXPECT_TRUE(vt::read_text(host_->model().paths.game_db_path).starts_with("{\n    \"pacman\": {\n        \""));
    // The saved game is shown again; the reference lists were refreshed.
    EXPECT_EQ(tab.gm_selected_rom(), "pacman");
    EXPECT_EQ(shown("title"), "Pac-Man!");
    EXPECT_EQ(host_->reference_refreshes, (std::vector<std::string>{"gm_save", "gm_save"}));

    // A second save keeps the first catalogue base of a record that had none.
    ASSERT_TRUE(choose(tab.gm_listbox(), "Galaga"));
    click("SAVE CHANGES");
    const json galaga_base = file_db()["galaga"]["catalog_base"];
    EXPECT_EQ(galaga_base["title"], "Galaga");
    type("title", "Galaga 88");
    click("SAVE CHANGES");
    EXPECT_EQ(file_db()["galaga"]["catalog_base"], galaga_base);
    EXPECT_EQ(file_db()["galaga"]["catalog_override"]["title"], "Galaga 88");
}

TEST_F(GmTab, DeleteAsksAndARefusedWriteShowsOnlyTheError) {
    GameManagerTab& tab = build();
    // Galaga is loaded; no keeps it.
    click("DELETE GAME");
    EXPECT_EQ(prompts().shown.back(),
              (ScriptedDialogs::Shown{"question", "Delete Game",
                                      "Delete 'Galaga' (galaga) from the game database?\n\nThis cannot be undone."}));
    EXPECT_TRUE(host_->model().games.db().contains("galaga"));

    // A games folder that cannot be written: the error box, neither
    // "Saved" nor "Deleted"; the memory keeps the record in its place and
    // the file is as it was.
    const auto keys_of = [](const GameRecords& db) {
        std::vector<std::string> keys;
        for (auto it = db.begin(); it != db.end(); ++it) keys.push_back(it.key());
        return keys;
    };
    const std::vector<std::string> keys_before = keys_of(host_->model().games.db());
    const std::string text_before = vt::read_text(host_->model().paths.game_db_path);
    {
        // The folder moved aside and a plain file in its place: no write
        // succeeds there, also for a test running as root.
        const fs::path folder = host_->model().paths.game_db_path.parent_path();
        fs::rename(folder, root_ / "games.aside");
        vt::write_text(folder, "not a folder");
        prompts().shown.clear();
        click("SAVE CHANGES");
        prompts().yes_no = {true};
        click("DELETE GAME");
        fs::remove(folder);
        fs::rename(root_ / "games.aside", folder);
    }
    std::vector<std::string> titles;
    for (const auto& s : prompts().shown) titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Error", "Delete Game", "Error"}));
    EXPECT_EQ(keys_of(host_->model().games.db()), keys_before);
    EXPECT_EQ(vt::read_text(host_->model().paths.game_db_path), text_before);

    // Yes with a writable folder removes the key from the file.
    ASSERT_TRUE(choose(tab.gm_listbox(), "Galaga"));
    prompts().shown.clear();
    prompts().yes_no = {true};
    click("DELETE GAME");
    EXPECT_EQ(prompts().shown.back(), (ScriptedDialogs::Shown{"information", "Deleted", "Game 'Galaga' removed."}));
    EXPECT_FALSE(file_db().contains("galaga"));
    EXPECT_EQ(lines(), (std::vector<std::string>{"Pac-Man", "Street Fighter II"}));
    EXPECT_EQ(tab.gm_selected_rom(), "");
    EXPECT_EQ(shown("title"), "");

    // Nothing selected, and a key the database lacks.
    prompts().shown.clear();
    click("DELETE GAME");
    type("title", "Ghost");
    tab.set_gm_field("rom_key", "ghost");
    click("DELETE GAME");
    EXPECT_EQ(prompts().shown,
              (std::vector<ScriptedDialogs::Shown>{{"information", "Delete Game", "Select a game first."},
                                                   {"information", "Delete Game",
                                                    "'Ghost' was not found in the JSON database."}}));
}

// A game from Colors.ini alone has no record: the editor keeps it, with an
// unsaved edit, through a write of another game.
TEST_F(GmTab, AGameWithoutARecordKeepsItsUnsavedEditThroughAnotherWrite) {
    vt::write_text(root_ / "Colors.ini", "[dkong]\nP1_BUTTON1=Red\n");
    AppState& s = host_->model();
    s.settings.values["external_colors_ini_path"] = (root_ / "Colors.ini").string();
    s.settings.values["external_game_files_enabled"] = true;
    s.settings.values["external_game_files_include_in_library"] = true;
    _reload_external_game_files(s);
    _upsert_catalog_row(s);
    GameManagerTab& tab = build();
    ASSERT_TRUE(choose(tab.gm_listbox(), "dkong"));
    ASSERT_EQ(tab.gm_selected_rom(), "dkong");
    type("rank", "42");
    s.games.edit("galaga")["vendor"] = "Namco";
    ASSERT_TRUE(_save_game_db(*host_));
    EXPECT_EQ(tab.gm_selected_rom(), "dkong");
    EXPECT_EQ(shown("rank"), "42");
    EXPECT_EQ(tab.gm_field("rank"), "42");
}

TEST_F(GmTab, LoadDbReadsTheFileAgainAndAssignMapFieldsReachTheSave) {
    GameManagerTab& tab = build();
    vt::write_text(host_->model().paths.game_db_path, R"({"dkong": {"catalog_override": {"title": "Donkey Kong"}}})");
    click("LOAD DB");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Donkey Kong"}));
    EXPECT_EQ(tab.gm_selected_rom(), "dkong");
    EXPECT_EQ(host_->reference_refreshes, (std::vector<std::string>{"gm_reload_db"}));

    // What the VEXILON panel's ASSIGN MAP does through the services.
    GameManagerServices& gm = tab;
    ASSERT_TRUE(gm.has_gm_field("event_summary"));
    gm.set_override_enabled(false);
    gm.set_gm_field("lighting_policy", "ARCADE_ONLY");
    gm.set_gm_field("fx_on_end", "HYPER_STROBE");
    gm.set_gm_selected_rom("dkong");
    gm.gm_save_changes();
    EXPECT_FALSE(tab.override_check()->isChecked());
    const json rec = file_db()["dkong"];
    EXPECT_EQ(rec["override_enabled"], false);
    EXPECT_EQ(rec["profile"]["lighting_policy"], "ARCADE_ONLY");
    EXPECT_EQ(rec["profile"]["fx_on_end"], "HYPER_STROBE");
    EXPECT_TRUE(failures_.empty());
}

// SAVE CHANGES kept from the writer lock: the catalogue stays as it was and
// the edit stays in the editor, unsaved; the next SAVE CHANGES writes it
// without taking the window's own edit for another writer's.
TEST_F(GmTab, ARefusedSaveLeavesTheCatalogueAndTheNextSaveAsksNothing) {
    GameManagerTab& tab = build();
    ASSERT_TRUE(choose(tab.gm_listbox(), "Street Fighter II"));
    type("vendor", "Capcom");
    const json before = host_->model().games.db().whole();
    const fs::path file = host_->model().paths.game_db_path;
    const auto wait = file_lock_wait();
    set_file_lock_wait(std::chrono::milliseconds(100));
    {
        vt::LockHolder other(file);
        click("SAVE CHANGES");
    }
    set_file_lock_wait(wait);
    ASSERT_EQ(prompts().shown.back().title, "Error");
    EXPECT_EQ(host_->model().games.db().whole(), before);
    EXPECT_EQ(shown("vendor"), "Capcom");
    EXPECT_FALSE(file_db()["sf2"].contains("vendor"));

    click("SAVE CHANGES");
    EXPECT_EQ(prompts().count("Save Changes"), 0u);
    EXPECT_EQ(prompts().shown.back(), (ScriptedDialogs::Shown{"information", "Saved", "Game 'sf2' saved."}));
    EXPECT_EQ(file_db()["sf2"]["vendor"], "Capcom");
    EXPECT_EQ(file_db()["sf2"]["profile"]["fx_on_start"], "RAINBOW");
}

// EXPORT then IMPORT of a game stored as "MK2" keeps one record, under the
// game's key; the count line follows every import.
TEST_F(GmTab, ExportThenImportOfAMixedCaseGameKeepsOneRecordAndTheCountFollows) {
    vt::write_text(host_->model().paths.game_db_path, R"({
        "MK2": {"catalog_override": {"title": "Mortal Kombat II"}, "vendor": "Midway",
                "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0"}},
        "galaga": {"catalog_override": {"title": "Galaga"}}})");
    host_->model().games.load(host_->model().paths.game_db_path);
    GameManagerTab& tab = build();
    auto* count = host_->window()->findChild<QLabel*>("gm_count_var");
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->text().startsWith("DB: 2 ")) << count->text().toStdString();

    const fs::path exported = root_ / "mk2.json";
    prompts().files = {exported.string()};
    game_export(*host_, true, std::string("mk2"));
    ASSERT_TRUE(fs::exists(exported));
    prompts().files = {exported.string()};
    game_import(*host_, tab.alive());
    EXPECT_EQ(prompts().shown.back(), (ScriptedDialogs::Shown{"information", "Imported", "Imported 'mk2'."}));
    json db = file_db();
    EXPECT_FALSE(db.contains("MK2"));
    ASSERT_TRUE(db.contains("mk2"));
    EXPECT_EQ(db["mk2"]["vendor"], "Midway");
    EXPECT_EQ(db.size(), 2u);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Galaga", "Mortal Kombat II"}));
    EXPECT_TRUE(count->text().startsWith("DB: 2 ")) << count->text().toStdString();

    // A game the database did not hold: listed under the file's title, counted.
    const fs::path other = root_ / "dkong.json";
    vt::write_text(other, R"({"rom_key": "DKong", "catalog": {"ROM Key": "dkong", "Game Name": "Donkey Kong"}})");
    prompts().files = {other.string()};
    game_import(*host_, tab.alive());
    db = file_db();
    EXPECT_EQ(db.size(), 3u);
    EXPECT_EQ(db["dkong"]["catalog_base"]["title"], "Donkey Kong");
    EXPECT_EQ(lines(), (std::vector<std::string>{"Donkey Kong", "Galaga", "Mortal Kombat II"}));
    EXPECT_TRUE(count->text().startsWith("DB: 3 ")) << count->text().toStdString();
    EXPECT_NE(count->text().indexOf("Library: 3"), -1) << count->text().toStdString();
}

}  // namespace
}  // namespace vx::app
