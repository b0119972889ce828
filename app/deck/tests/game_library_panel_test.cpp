// The VEXILON tab's game library panel on a test host, with a recording
// GAME MANAGER.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "DeckTab.hpp"
#include "TestHost.hpp"
#include "game_db_save.hpp"
#include "led_state.hpp"
#include "vx/app_paths.hpp"
#include "vx/game_db.hpp"
#include "vx_testing.hpp"
#include "game_list_testing.hpp"

namespace vx::app {
namespace {

// Seeds the model with three database records and one game known only from the external files, and
// notes each announced selection. A test calls build() once this data is in place.
class GamePanel : public ::testing::Test {
protected:
    // The data has to be complete before build(), because building the panel already fills the
    // list and selects a game.
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        host_ = std::make_unique<TestHost>();
        AppState& s = host_->model();
        s.paths.game_db_path = root_ / "data" / "games" / "VX_GameData_V3.json";
        s.deck.led_state = led::initial_led_state({});
        // As the window reads them: the external game files, then the database.
        s.settings.values = {{"external_game_files_enabled", true}, {"external_game_files_include_in_library", true}};
        s.deck.external_game_files = {{"colors", {{"dkong", {{"P1_BUTTON1", "#FF0000"}}}}},
                                      {"titles", {{"dkong", "Donkey Kong"}}},
                                      {"status", ""}};
        // Each record covers a different case: SF2 has an upper-case key and no override switch,
        // galaga has the switch off and differing base and override texts, and recplat has base
        // data alone.
        s.games.replace(json::parse(R"({
            "SF2": {"catalog_override": {"title": "Street Fighter II"}, "vendor": "Capcom",
                    "profile": {"controller_mode": "FIGHT_STICK", "fx_on_start": "RAINBOW"},
                    "controls": {"P1_A": "255,0,0|0,255,0|0,0,255|255,255,255"}},
            "galaga": {"override_enabled": false,
                       "catalog_base": {"title": "Galaga", "year": "1981"},
                       "catalog_override": {"title": "Galaga Remix", "year": "2001"},
                       "profile": {"controller_mode": "ARCADE_PANEL", "default_fx": "FADE"}},
            "recplat": {"catalog_base": {"title": "Rec Only", "rec_platform": "MAME"}}
        })"));
        // The signal also carries the record and the colours; Qt lets a slot take just the leading
        // arguments. It is connected before build() so that the selection made while building is
        // caught.
        QObject::connect(&host_->events(), &AppEvents::game_selected, &host_->events(),
                         [this](const std::string& rom, const std::string& source) { selected_.push_back(rom + "@" + source); });
    }
    // Building selects the first title, so after this call Donkey Kong is the current game.
    void build() {
        tab_ = std::make_unique<DeckTab>(*host_);
        tab_->build(host_->new_frame());
        host_->window()->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        tab_.reset();
        host_.reset();
        QApplication::processEvents();
    }
    QStringList titles() const {
        return lines_of(tab_->game_list);
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void pick(const QString& title) {
        // The operator's click runs the handler.
        ASSERT_TRUE(choose(tab_->game_list, title)) << title.toStdString();
    }
    std::string detail(const std::string& key) const { return tab_->game_detail_labels.at(key)->text().toStdString(); }
    std::string mode_label() const { return tab_->player_mode_labels.at("P1")->text().toStdString(); }
    const GameRecords& db() const { return host_->model().games.db(); }

    testing::TempDir root_;
    std::unique_ptr<TestHost> host_;
    std::unique_ptr<DeckTab> tab_;
    std::vector<std::string> selected_;
};

TEST_F(GamePanel, StartsWithTheFirstTitleLoadedAndShowsEachSelection) {
    build();
    // Sorted by title, with the external game among the database ones. Galaga is listed under its
    // override title even though its override is off.
    EXPECT_EQ(titles(), (QStringList{"Donkey Kong", "Galaga Remix", "Rec Only", "Street Fighter II"}));
    EXPECT_EQ(tab_->game_list->selected_row(), 0);
    EXPECT_EQ(detail("profile_status"), "EXTERNAL");
    EXPECT_EQ(detail("profile_colors"), "External (Colors.ini)");
    // The external file names the input P1_BUTTON1; its colour arrives at the LED P1_A.
    EXPECT_EQ(host_->model().deck.led_state["P1_A"]["primary"], json::array({255, 0, 0}));
    // Compares the whole vector, so building must announce the selection exactly once.
    EXPECT_EQ(selected_, (std::vector<std::string>{"dkong@main"}));

    pick("Street Fighter II");
    EXPECT_EQ(detail("profile_rom"), "SF2");
    EXPECT_EQ(detail("profile_controller"), "FIGHT_STICK");
    EXPECT_EQ(detail("profile_events"), "GAME_START:RAINBOW");
    // The SF2 record has no override_enabled field, and a missing switch counts as on.
    EXPECT_EQ(detail("profile_status"), "OVERRIDE");
    EXPECT_EQ(mode_label(), "MODE: FIGHT_STICK");
    // The stored text holds four colours separated by "|"; the third, 0,0,255, is index 2.
    EXPECT_EQ(host_->model().deck.led_state["P1_A"]["colors"][2], json::array({0, 0, 255}));

    // Override off: the base catalogue and no profile.
    pick("Galaga Remix");
    // The list says "Galaga Remix" while the details say "Galaga": with the override off the two
    // differ on purpose.
    EXPECT_EQ(detail("catalog_title"), "Galaga");
    EXPECT_EQ(detail("catalog_year"), "1981");
    EXPECT_EQ(detail("profile_status"), "OVERRIDE (OFF)");
    for (const char* key : {"profile_controller", "profile_policy", "profile_default_fx", "profile_events"})
        EXPECT_EQ(detail(key), "\u2014") << key;
    EXPECT_EQ(mode_label(), "MODE: UNKNOWN");
    EXPECT_EQ(tab_->player_mode_labels.at("P2")->text(), "MODE: UNKNOWN");
    EXPECT_EQ(tab_->current_controller_mode, "UNKNOWN");

    pick("Rec Only");
    // This platform comes from rec_platform, the only platform field the record has.
    EXPECT_EQ(detail("catalog_platform"), "MAME");
    EXPECT_EQ(detail("profile_colors"), "Defaults");
    EXPECT_EQ(selected_.back(), "recplat@main");
}

// The panel shows the record and colours a pick announced; it does not read
// the game from the database again.
TEST_F(GamePanel, TheDetailsShowWhatThePickCarried) {
    build();
    // The database has FIGHT_STICK for this game, so CARRIED_STICK can appear only if the panel
    // uses the record that came with the signal.
    const json carried = {{"catalog_override", {{"title", "Street Fighter II"}}},
                          {"profile", {{"controller_mode", "CARRIED_STICK"}}},
                          {"controls", {{"P1_A", "#00ff00"}}}};
    // The colours sent equal the record's own controls, which is what makes their source
    // "Database".
    Q_EMIT host_->events().game_selected("SF2", "gm", carried, carried["controls"]);
    EXPECT_EQ(detail("profile_rom"), "SF2");
    EXPECT_EQ(detail("profile_controller"), "CARRIED_STICK");
    EXPECT_EQ(detail("profile_colors"), "Database");
    EXPECT_EQ(mode_label(), "MODE: CARRIED_STICK");
    // Colours other than the record's came from the external files; none: the defaults.
    Q_EMIT host_->events().game_selected("SF2", "gm", carried, json{{"P1_A", "#0000ff"}});
    EXPECT_EQ(detail("profile_colors"), "External (Colors.ini)");
    // A null record gives the status NONE, yet the platform is still shown, so the catalogue texts
    // do not depend on the carried record.
    Q_EMIT host_->events().game_selected("recplat", "gm", nullptr, json::object());
    EXPECT_EQ(detail("profile_colors"), "Defaults");
    EXPECT_EQ(detail("profile_status"), "NONE");
    EXPECT_EQ(detail("catalog_platform"), "MAME");
}

TEST_F(GamePanel, EveryKeyReleasedInTheSearchRefillsTheListAndLoadsTheFirstMatch) {
    build();
    tab_->game_search->setFocus();
    // keyClicks presses and releases each key, which is what the handler waits for. The mixed case
    // checks that the search ignores case.
    QTest::keyClicks(tab_->game_search, "gA");
    EXPECT_EQ(titles(), (QStringList{"Galaga Remix"}));
    EXPECT_EQ(detail("catalog_title"), "Galaga");
    EXPECT_EQ(selected_.back(), "galaga@main");

    // No match: an empty list, the details of the game before.
    QTest::keyClicks(tab_->game_search, "zzz");
    // The search now reads "gAzzz". An empty result selects nothing, so the previous details stay.
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_EQ(detail("catalog_title"), "Galaga");
}

TEST_F(GamePanel, AssignMapAnsweredNoCreatesTheRecordWithTheMapAlone) {
    build();  // Donkey Kong, which has no record, is selected
    host_->model().deck.led_state["P1_B"]["colors"] = json::parse("[[1,2,3],[4,5,6],[0,0,0],[7,8,9]]");
    host_->model().deck.led_state["P1_B"]["fx_mode"] = "PULSE";
    // The answer must be queued before the save, which asks during the call.
    host_->prompts.yes_no_cancel = {Dialogs::Answer::no};
    tab_->save_game_entry();

    ASSERT_EQ(host_->prompts.shown.size(), 2u);
    EXPECT_EQ(host_->prompts.shown[0].title, "Save Override");
    EXPECT_EQ(host_->prompts.shown[0].text,
              "Enable override for this game?\nYes = override on, No = override off, Cancel = abort.");
    EXPECT_EQ(host_->prompts.shown[1], (ScriptedDialogs::Shown{"information", "Saved", "Game 'dkong' saved."}));
    const json file = json::parse(testing::read_text(host_->model().paths.game_db_path));
    ASSERT_TRUE(file.contains("dkong"));
    // The map is written as text: commas within a colour, "|" between the four slots, and black
    // slots kept so that positions do not shift.
    EXPECT_EQ(file["dkong"]["controls"]["P1_B"], "1,2,3|4,5,6|0,0,0|7,8,9");
    EXPECT_EQ(file["dkong"]["modulation"]["P1_B"]["mode"], "PULSE");
    // Answering No still saves the map; it only stores the switch as off.
    EXPECT_EQ(file["dkong"]["override_enabled"], false);
    // The catalogue in memory and the file must hold the same record after a save.
    EXPECT_EQ(db()["dkong"], file["dkong"]);
    // No other tab's editor is filled or pressed.
    EXPECT_EQ(testing::read_text(host_->model().paths.game_db_path).rfind("{\n    \"SF2\": {", 0), 0u);
}

// The override off keeps what the operator typed as the game's texts: only
// the map and the switch change.
TEST_F(GamePanel, AssignMapWithTheOverrideOffKeepsTheStoredOverrideTexts) {
    build();
    pick("Galaga Remix");
    const json before = db()["galaga"];
    host_->prompts.yes_no_cancel = {Dialogs::Answer::no};
    tab_->save_game_entry();
    const json file = json::parse(testing::read_text(host_->model().paths.game_db_path));
    // Only the map and its modulation are taken from the new file; all other fields must equal the
    // old record. The switch needs no change, as it was already off.
    json expected = before;
    expected["controls"] = file["galaga"]["controls"];
    expected["modulation"] = file["galaga"]["modulation"];
    EXPECT_EQ(file["galaga"], expected);
    EXPECT_EQ(file["galaga"]["catalog_override"], json({{"title", "Galaga Remix"}, {"year", "2001"}}));
    EXPECT_EQ(titles(), (QStringList{"Donkey Kong", "Galaga Remix", "Rec Only", "Street Fighter II"}));
}

TEST_F(GamePanel, AssignMapUnderAnotherCaseStoresOneRecordUnderTheGamesKey) {
    build();
    pick("Street Fighter II");
    host_->prompts.yes_no_cancel = {Dialogs::Answer::yes};
    tab_->save_game_entry();
    const json file = json::parse(testing::read_text(host_->model().paths.game_db_path));
    // The record moves from "SF2" to "sf2" and brings its other fields along, such as the vendor,
    // instead of leaving a second copy behind.
    EXPECT_FALSE(file.contains("SF2"));
    ASSERT_TRUE(file.contains("sf2"));
    EXPECT_EQ(file["sf2"]["vendor"], "Capcom");
    EXPECT_EQ(file["sf2"]["catalog_override"]["title"], "Street Fighter II");
    EXPECT_EQ(file["sf2"]["override_enabled"], true);
    // The three are sf2, galaga and recplat; a leftover SF2 would make four.
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(titles(), (QStringList{"Donkey Kong", "Galaga Remix", "Rec Only", "Street Fighter II"}));
}

TEST_F(GamePanel, AssignMapStopsWithItsBoxesAndChangesNothing) {
    build();
    const json before = db().whole();

    host_->prompts.yes_no_cancel = {Dialogs::Answer::cancel};
    tab_->save_game_entry();
    EXPECT_EQ(db().whole(), before);
    // The seeded database lives in memory only, so a file here could come only from the save that
    // was cancelled.
    EXPECT_FALSE(fs::exists(host_->model().paths.game_db_path));

    // setText releases no key, so the list has to be refreshed by a direct call.
    tab_->game_search->setText("zzz");
    tab_->_refresh_game_list(true);
    // An emptied list keeps the earlier game as the current one, so the selection is cleared
    // explicitly to reach the "Select a game" message.
    host_->model().games.select("", "test");
    tab_->save_game_entry();
    EXPECT_EQ(host_->prompts.shown.back(),
              (ScriptedDialogs::Shown{"information", "Save Game", "Select a game to save overrides."}));
    EXPECT_EQ(db().whole(), before);
}

TEST_F(GamePanel, AFailedWriteShowsTheErrorAndLeavesTheCatalogueAsItWas) {
    build();
    // The database path runs through a plain file, so its folder cannot exist and the write must
    // fail.
    testing::write_text(root_ / "blocker", "a file where the folder should be");
    host_->model().paths.game_db_path = root_ / "blocker" / "VX_GameData_V3.json";
    host_->prompts.yes_no_cancel = {Dialogs::Answer::yes};
    tab_->save_game_entry();
    ASSERT_FALSE(host_->prompts.shown.empty());
    EXPECT_EQ(host_->prompts.shown.back().kind, "error");
    EXPECT_EQ(host_->prompts.shown.back().title, "Error");
    // Only the beginning is compared, because the reason that follows depends on the system.
    EXPECT_EQ(host_->prompts.shown.back().text.rfind("Failed to save DB:\n", 0), 0u);
    // Donkey Kong had no record before, so finding one now would mean that memory was changed
    // although the write failed.
    EXPECT_FALSE(db().contains("dkong"));
}

}  // namespace
}  // namespace vx::app
