// The standalone game manager's data side, driven without a window.

#include <gtest/gtest.h>

#include "quessel_fixture.hpp"
#include "vx/text.hpp"

namespace vx::app {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Covers the text helpers on literals alone: the CSV reader, the UTF-8 filter and the mapping from
// header names to columns.
TEST(QuesselCsv, SpreadsheetFormAndColumnNames) {
    // Commas and line feeds inside quotes belong to the field, and a doubled quote gives one
    // quote. CRLF, LF and a lone CR all end a record, the blank line gives none, and the last
    // record needs no line end. The quote in x"y is an ordinary character because the field did
    // not begin with one.
    EXPECT_EQ(vxgm::parse_csv("a,\"b,c\",\"say \"\"hi\"\"\"\r\n\r\n\"two\nlines\",x\"y\rlast"),
              (Records{{"a", "b,c", "say \"hi\""}, {"two\nlines", "x\"y"}, {"last"}}));
    // A line holding just a pair of quotes is a record with one empty field, unlike the blank line
    // above, which is skipped.
    EXPECT_EQ(vxgm::parse_csv("\"\"\n,\n"), (Records{{""}, {"", ""}}));
    // 0xFF can't occur in UTF-8, and 0xC3 needs a continuation byte. Here "(" follows it, so the
    // 0xC3 alone is dropped and the "(" stays.
    EXPECT_EQ(vxgm::drop_invalid_utf8("ok\xC3\xA9\xFF\xC3(\xE2\x82\xAC"), "ok\xC3\xA9(\xE2\x82\xAC");

    // Vendor wins over Publisher although it comes later, so header order alone does not decide. A
    // key that no header fits is absent from the map.
    const vxgm::ColMap m = vxgm::_build_col_map({"Ranking", "Title", "game name", "Publisher", "Vendor", "System"});
    EXPECT_EQ(m, (vxgm::ColMap{{"developer", "Vendor"}, {"platforms", "System"}, {"rank", "Ranking"},
                               {"title", "Title"}}));
}

// A row holds every header, a missing field as an empty text; of a header
// given twice the later field stands in the first one's place.
TEST(QuesselCsv, CatalogRowsByHeader) {
    // Galaga's missing year becomes an empty text, and Joust's fourth field has no header and is
    // dropped. In the second table the row "C" ends before the repeated header, so the empty later
    // field replaces "C" as well.
    const struct {
        const char* text;
        const char* rows;
    } cases[] = {
        {"Rank,Game Name,Year\n1,Pac-Man,1980\n2,Galaga\n3,Joust,1982,extra\n",
         R"([{"Rank":"1","Game Name":"Pac-Man","Year":"1980"},{"Rank":"2","Game Name":"Galaga","Year":""},)"
         R"({"Rank":"3","Game Name":"Joust","Year":"1982"}])"},
        {"Game Name,Year,Game Name\nA,1,B\nC\n", R"([{"Game Name":"B","Year":"1"},{"Game Name":"","Year":""}])"},
        {"Rank,Game Name\n", "[]"},
    };
    testing::TempDir dir;
    for (const auto& c : cases) {
        testing::write_text(dir / "Top100_Games.csv", c.text);
        const vxgm::Catalog catalog = vxgm::load_catalog(dir / "Top100_Games.csv");
        // Comparing dumped text also pins the key order: Rank comes before Game Name, so the keys
        // follow the headers and are not sorted.
        EXPECT_EQ(json(catalog.rows).dump(), c.rows) << c.text;
        EXPECT_EQ(catalog.col_map.at("title"), "Game Name") << c.text;
    }
}

// A catalogue with a column per game: every row finds each of its fields by
// its header, and an edit of one row leaves the others as they were read.
TEST(QuesselCsv, WideCatalogRowsAreFoundByHeaderAndEditedAlone) {
    constexpr int COLUMNS = 200;
    std::string text = "Game Name";
    for (int c = 0; c < COLUMNS; ++c) text += ",C" + std::to_string(c);
    text += ",C7\n";  // C7 given twice
    const auto field = [](int r, int c) { return std::to_string(r) + "-" + std::to_string(c); };
    for (int r = 0; r < 3; ++r) {
        text += "T" + std::to_string(r);
        // Rows 0 and 1 carry 201 values after the title, the last one under the second C7. Row 2
        // carries values 0 to 99, so it never reaches that column.
        const int fields = r == 2 ? COLUMNS / 2 : COLUMNS + 1;  // the last row stops halfway
        for (int c = 0; c < fields; ++c) text += "," + field(r, c);
        text += "\n";
    }
    testing::TempDir dir;
    testing::write_text(dir / "Top100_Games.csv", text);
    vxgm::Catalog catalog = vxgm::load_catalog(dir / "Top100_Games.csv");
    ASSERT_EQ(catalog.rows.size(), 3u);
    for (int r = 0; r < 3; ++r) {
        const json& row = catalog.rows[r];
        // 202 headers give 201 keys, because the two C7 columns share one.
        ASSERT_EQ(row.size(), COLUMNS + 1u) << r;
        EXPECT_EQ(row.begin().key(), "Game Name");
        EXPECT_EQ(row.at("Game Name"), "T" + std::to_string(r));
        for (int c = 0; c < COLUMNS; ++c) {
            // For C7 the value comes from index 200: row 0 expects "0-200", not "0-7". Row 2 has
            // no field 200, so its C7 is empty even though "2-7" stood under the first C7.
            const int from = c == 7 ? COLUMNS : c;  // the field that stands under the header
            const std::string want = r == 2 && from >= COLUMNS / 2 ? "" : field(r, from);
            EXPECT_EQ(row.at("C" + std::to_string(c)), want) << r << " C" << c;
        }
    }
    // One row gains a key and another loses one. C4 of row 1 must still be found after C3 before
    // it is gone, and row 2 must show neither change.
    catalog.rows[0]["Added"] = "x";
    catalog.rows[1].erase("C3");
    EXPECT_EQ(catalog.rows[0].at("Added"), "x");
    EXPECT_FALSE(catalog.rows[1].contains("Added"));
    EXPECT_FALSE(catalog.rows[2].contains("Added"));
    EXPECT_EQ(catalog.rows[0].at("C3"), field(0, 3));
    EXPECT_EQ(catalog.rows[1].at("C4"), field(1, 4));
    EXPECT_EQ(catalog.rows[2].at("C3"), field(2, 3));
}

TEST(QuesselTexts, RomKeysTitlesAndStoredColours) {
    // Letters are lowered and digits kept; blanks, hyphens, underscores and the two bytes of the
    // accented letter vanish. A stored key such as "pac_man" is therefore never what the title
    // "Pac-Man" yields.
    EXPECT_EQ(vxgm::_rom_key_from_title("Pac-Man"), "pacman");
    EXPECT_EQ(vxgm::_rom_key_from_title("Street Fighter II"), "streetfighterii");
    EXPECT_EQ(vxgm::_rom_key_from_title("Caf\xC3\xA9 _9"), "caf9");
    EXPECT_EQ(vxgm::_rom_key_from_title(""), "");
    // Unlike the ROM key, the normalized title keeps word gaps: each run of punctuation and white
    // space becomes one blank, and none is left at the ends.
    EXPECT_EQ(vxgm::_normalize_title("  Pac-Man:  The\tGame! "), "pac man the game");

    // Each pair is the stored text and the colour shown for it. Text in hex form comes back
    // unchanged, case and length included. Exactly three whole numbers from 0 to 255 become
    // lower-case hex, so 255,0,16 gives ff, 00 and 10. The other inputs here fall back to #161616.
    const std::pair<const char*, const char*> cases[] = {
        {"", "#161616"},          {"#ABCDEF", "#ABCDEF"}, {"#abc", "#abc"},        {"255,0,16", "#ff0010"},
        {" 1 , 2 ,3 ", "#010203"}, {"256,0,0", "#161616"}, {"1,2", "#161616"},     {"red", "#161616"},
        {"1.5,2,3", "#161616"},   {"-1,0,0", "#161616"},  {"1,2,3,4", "#161616"},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(vxgm::_ensure_hex(stored), shown) << stored;
}

TEST(QuesselTheme, OnlyTheGameManagersGlobalHexColoursCount) {
    const json theme = json::parse(R"({"apps": {
        "VexilonV2": {"global": {"BG": "#FFFFFF"}},
        "VXGameManager": {"global": {"SURFACE": " #202020 ", "P1": "green", "NEW": "#123456"}}}})");
    // SURFACE is trimmed and taken. "green" is not hex, so P1 keeps its default; BG was set for
    // another application and stays at its default too; NEW is not a known palette name and is not
    // added.
    const vxgm::Palette p = vxgm::palette_from_theme(theme);
    EXPECT_EQ(p.at("SURFACE"), "#202020");
    EXPECT_EQ(p.at("P1"), "#39FF14");
    EXPECT_EQ(p.at("BG"), "#0A0A0A");
    EXPECT_EQ(p.count("NEW"), 0u);
}

using QuesselData_ = QuesselFixture;

TEST_F(QuesselData_, CatalogAndDatabaseMergeIntoRows) {
    write_fixtures();
    auto d = open();
    std::vector<std::string> keys, titles, status;
    for (const auto& r : d->rows()) {
        keys.push_back(r._rom_key);
        titles.push_back(r._title);
        status.push_back(r._profile);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"pacman", "streetfighteriitheworldwarrior", "sayhitwice", "", "!Demo",
                                              "default", "pac_man", "sf2"}));
    // pacman has controls but no default_fx in its profile, hence CONTROLS; sf2 has all three
    // profile keys, hence FULL. Records with empty or absent controls are META.
    EXPECT_EQ(status, (std::vector<std::string>{"CONTROLS", "NONE", "NONE", "NONE", "META", "META", "META", "FULL"}));
    EXPECT_EQ(titles[2], "Say \"Hi\"\nTwice");
    // A row that comes from the database alone takes its title from full_name and its developer
    // from vendor.
    EXPECT_EQ(titles[6], "Pac Man Clone");
    const LibraryRow& sf = d->rows()[1];
    EXPECT_EQ(sf._platforms, "Arcade, SNES");
    EXPECT_EQ(sf._rec_platform, "MAME");
    EXPECT_EQ(d->rows()[2]._developer, "Somebody");
    // This catalog record stops after the developer, so its year is an empty text.
    EXPECT_EQ(d->rows()[2]._year, "");
    EXPECT_EQ(d->rows()[6]._developer, "Bootleg");

    // The details panel of the catalog row for a stored game.
    d->select(0);
    const Details det = d->_update_details();
    EXPECT_EQ(det.title, "Pac-Man");
    EXPECT_EQ(det.platform_rec, "Arcade / MAME");
    EXPECT_EQ(det.status, "CONTROLS");
    d->select(6);
    // A missing year is shown as an em dash in the details, while the row itself holds no text for
    // it.
    EXPECT_EQ(d->_update_details().year, "\xE2\x80\x94");
}

TEST_F(QuesselData_, WithoutAUsableCatalogOnlyDatabaseKeysAreListed) {
    // A byte-order mark stays part of the first header, so "Game Name" is not found.
    for (const std::string& catalog : {std::string("\xEF\xBB\xBFGame Name,Rank\nPac-Man,1\n"), std::string("Game Name\n"),
                                      std::string("Nom,Rank\nPac-Man,1\n")}) {
        write_fixtures(FIXTURE_DB, catalog);
        auto d = open();
        // The five rows are the five stored records. pacman is among them, since no catalog row
        // claims it.
        ASSERT_EQ(d->rows().size(), 5u) << catalog;
        EXPECT_EQ(d->rows()[0]._rom_key, "!Demo");
    }
    // No database at all: the catalog rows alone, all without a record.
    fs::remove(db_file_);
    write_fixtures("", FIXTURE_CATALOG);
    auto d = open();
    // The title without letters or digits counts as a row here too, although its key is empty.
    ASSERT_EQ(d->rows().size(), 4u);
    for (const auto& r : d->rows()) EXPECT_EQ(r._profile, "NONE");
}

TEST_F(QuesselData_, StatusFollowsTheStoredRecord) {
    // FULL needs filled controls and a profile object in which controller_mode, lighting_policy
    // and default_fx are all present; their values may be empty. Without one of them, or with a
    // profile that is not an object, filled controls give CONTROLS. Any other stored value gives
    // META, even one that is not an object, since the key exists.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"controls": {"P1_A": "1,1,1"}, "profile": {"controller_mode": "", "lighting_policy": "", "default_fx": ""}})", "FULL"},
        {R"({"controls": {"P1_A": "1,1,1"}, "profile": {"controller_mode": "X", "lighting_policy": "AUTO"}})", "CONTROLS"},
        {R"({"controls": {"P1_A": "1,1,1"}, "profile": "FULL"})", "CONTROLS"},
        {R"({"controls": {}, "profile": {"controller_mode": "", "lighting_policy": "", "default_fx": ""}})", "META"},
        {R"({"controls": "P1_A"})", "META"},
        {R"("not a record")", "META"},
    };
    for (const auto& [record, status] : cases) {
        write_fixtures(std::string(R"({"game": )") + record + "}", "");
        auto d = open();
        EXPECT_EQ(d->_profile_status_text("game"), status) << record;
        EXPECT_EQ(d->_profile_status_text("other"), "NONE");
        EXPECT_EQ(d->_profile_status_text(""), "NONE");
    }
}

TEST_F(QuesselData_, FilterSearchesEveryShownTextAndTheStatus) {
    write_fixtures();
    auto d = open();
    auto listed_keys = [&] {
        std::vector<std::string> k;
        // listed() holds positions in rows(), so filtering and sorting never move the rows
        // themselves.
        for (auto i : d->listed()) k.push_back(d->rows()[i]._rom_key);
        return k;
    };
    d->set_search_text("FULL");
    d->refresh_list();
    EXPECT_EQ(listed_keys(), std::vector<std::string>{"sf2"});
    // The match runs across two columns, platforms "Arcade, SNES" and genres "Fighter", so the
    // row's texts are searched as one, joined by blanks and without regard to case.
    d->set_search_text("snes fighter");
    d->refresh_list();
    EXPECT_EQ(listed_keys(), std::vector<std::string>{"streetfighteriitheworldwarrior"});
    d->set_search_text(" man");  // not trimmed: matches across the blank only
    d->refresh_list();
    EXPECT_EQ(listed_keys(), std::vector<std::string>{"pac_man"});
    d->set_search_text("");
    d->refresh_list();
    EXPECT_EQ(d->listed().size(), d->rows().size());
}

TEST_F(QuesselData_, SortingIsStableWithAFlagPerColumn) {
    // One-letter titles let the joined string show the order. The ranks cover a tie (A and E), a
    // leading "#" (B counts as 3) and two blanks (C and D).
    write_fixtures("{}", "Game Name,Rank,Year\nA,12,1990\nB,#3,abc\nC,,2000\nD,,-5\nE,12,Zed\n");
    auto d = open();
    auto order = [&] {
        std::string titles;
        for (auto i : d->listed()) titles += d->rows()[i]._title;
        return titles;
    };
    d->sort_tree("rank");
    // Ascending gives 3, then 12 twice, then the blanks.
    EXPECT_EQ(order(), "BAECD");
    d->sort_tree("rank");
    // The second call sorts descending, but A stays before E and C before D. Reversing the first
    // result would have given DCEAB.
    EXPECT_EQ(order(), "CDAEB");
    // Numbers before texts, then texts by their lower-case form.
    d->sort_tree("year");
    // Year has its own flag and starts ascending although rank was last sorted descending: -5,
    // 1990, 2000, then abc and Zed.
    EXPECT_EQ(order(), "DAC" "BE");
    // Refilling the list undoes the order but keeps the flags.
    d->refresh_list();
    EXPECT_EQ(order(), "ABCDE");
    d->sort_tree("year");
    EXPECT_EQ(order(), "EBCAD");
    // Rank was sorted twice, so its next direction is ascending again; neither the refill nor the
    // sorts by year touched it.
    EXPECT_FALSE(d->sort_descending_next("rank"));
}

TEST_F(QuesselData_, UpdateDbWritesTheEditorOverTheRecordAndKeepsOtherWritersRecords) {
    write_fixtures();
    auto d = open();
    d->on_select(row_of(*d, "sf2"));
    // The stored text has four colours parted by "|". The first is the primary and the second the
    // secondary.
    EXPECT_EQ(d->editor().primary[0], "#010203");
    EXPECT_EQ(d->editor().secondary[0], "#040506");
    EXPECT_EQ(d->editor().fx, (std::array<bool, 4>{false, true, false, false}));
    EXPECT_EQ(d->editor().speed_tenths, 15);
    d->editor().primary[16] = "#aabbcc";  // MENU
    d->editor().vendor = "  Capcom \xC3\xA9 ";

    // The GAME MANAGER tab saves a new record after the window opened.
    json other = file_db();
    // This write goes past the open object, which read the file earlier. Saving from its own copy
    // alone would lose "newgame".
    other["newgame"] = json{{"controls", json::object()}, {"vendor", "Tab"}};
    vt::write_text(db_file_, dump_file_form(other, 4));

    d->save_game();
    EXPECT_EQ(prompts_.shown.back(), (ScriptedPrompts::Shown{"information", "Saved", "Profile 'sf2' updated."}));
    const std::string text = vt::read_text(db_file_);
    EXPECT_NE(text.back(), '\n');
    // Position 1 means pacman directly follows the opening brace, so the file keeps its key order
    // and is indented by four blanks.
    EXPECT_EQ(text.find("\n    \"pacman\": {\n        \"controls\""), 1u);
    for (unsigned char c : text) ASSERT_LT(c, 0x80);
    const json saved = json::parse(text);
    EXPECT_EQ(text, dump_file_form(saved, 4));
    // The controls are rebuilt from the editor: P1_R1 and the third and fourth colours of P1_A are
    // gone, and MENU is paired with the default secondary colour.
    EXPECT_EQ(saved["sf2"]["controls"], json::parse(R"({"P1_A": "#010203|#040506", "MENU": "#aabbcc|#161616"})"));
    EXPECT_EQ(saved["sf2"]["vendor"], "Capcom \xC3\xA9");
    EXPECT_EQ(saved["sf2"]["speed"], 1.5);
    EXPECT_EQ(saved["newgame"]["vendor"], "Tab");
    // The editor has no part in these nested events, and saving another game must carry them
    // through unchanged.
    EXPECT_EQ(saved["pacman"]["profile"]["events"]["GAME_START"]["animation"], "RAINBOW");
    EXPECT_EQ(*d->_last_saved_snapshot(), saved["sf2"]);

    // The list comes back with nothing selected and the game still current;
    // a game saved without a change here keeps its record as it was.
    EXPECT_FALSE(d->selected());
    EXPECT_EQ(d->current_rom(), "sf2");
    d->on_select(row_of(*d, "pacman"));
    EXPECT_EQ(d->rows()[row_of(*d, "pacman")]._profile, "CONTROLS");
    d->save_game();
    // Filling in default_fx during this save would turn the status to FULL.
    EXPECT_EQ(d->rows()[row_of(*d, "pacman")]._profile, "CONTROLS");
    const json again = file_db();
    EXPECT_EQ(vt::read_text(db_file_), dump_file_form(again, 4));
    EXPECT_EQ(again["pacman"], saved["pacman"]);
    EXPECT_EQ(again["newgame"]["vendor"], "Tab");
}

TEST_F(QuesselData_, ANewRecordGetsTheWindowsKeyOrder) {
    write_fixtures();
    auto d = open();
    d->on_select(row_of(*d, "streetfighteriitheworldwarrior"));
    EXPECT_EQ(d->editor().vendor, "Capcom");  // the catalog's developer stands in
    d->set_controller_mode("LIGHTGUN");
    d->editor().default_fx = "PULSE_BLUE";
    d->save_game();
    const json rec = file_db()["streetfighteriitheworldwarrior"];
    std::vector<std::string> order;
    for (auto it = rec.begin(); it != rec.end(); ++it) order.push_back(it.key());
    // The keys are collected by iteration because their order is the point: a new record has fx,
    // speed and vendor between controls and profile.
    EXPECT_EQ(order, (std::vector<std::string>{"controls", "fx", "speed", "vendor", "profile"}));
    EXPECT_EQ(rec["profile"], json::parse(R"({"controller_mode": "LIGHTGUN", "lighting_policy": "AUTO",
                                               "default_fx": "PULSE_BLUE"})"));
    EXPECT_EQ(rec["fx"].dump(), R"({"rainbow":false,"breath":false,"strobe":false,"fade":false})");
}

TEST_F(QuesselData_, SavesThatCannotWriteOrWouldLoseAFile) {
    // Nothing current.
    write_fixtures();
    {
        // Each block opens its own object, which reads the disk afresh as a newly started window
        // would.
        auto d = open();
        d->save_game();
        d->create_profile_from_defaults();
        EXPECT_EQ(prompts_.shown,
                  (std::vector<ScriptedPrompts::Shown>{
                      {"information", "No Game Selected", "Select a game to save an override."},
                      {"information", "No Game Selected", "Select a game first."}}));
    }
    // A file that does not parse is kept aside before the first write.
    vt::write_text(db_file_, "{\"broken\": ");
    {
        prompts_.shown.clear();
        auto d = open();
        // The notice comes while opening, before anything is saved.
        ASSERT_FALSE(prompts_.shown.empty());
        EXPECT_EQ(prompts_.shown[0].title, "Game Database");
        EXPECT_NE(prompts_.shown[0].text.find(db_file_.string()), std::string::npos) << prompts_.shown[0].text;
        d->on_select(0);
        d->save_game();
        // The backup's name has a varying ending, so it is looked up by prefix, and it must hold
        // the broken text exactly.
        bool kept = false;
        for (const auto& e : fs::directory_iterator(db_file_.parent_path()))
            if (e.path().filename().string().starts_with("VX_GameData_V3.json.bak-"))
                kept = vt::read_text(e.path()) == "{\"broken\": ";
        EXPECT_TRUE(kept);
        EXPECT_TRUE(file_db().contains("pacman"));
    }
    // A write that fails says so and shows no success.
    prompts_.shown.clear();
    fs::remove(db_file_);
    // A folder that is not empty now stands at the database path, so it can be neither read as a
    // file nor replaced by one.
    fs::create_directories(db_file_ / "in-the-way");
    {
        auto d = open();
        EXPECT_EQ(prompts_.count("Game Database"), 1u) << "a folder in its place is named too";
        prompts_.shown.clear();
        d->on_select(0);
        d->save_game();
        // Exactly one prompt means that no "Saved" message follows the error.
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0].title, "Error");
        EXPECT_TRUE(prompts_.shown[0].text.starts_with("Failed to save DB:\n"));
    }
}

TEST_F(QuesselData_, AReadOnlyDatabaseIsNotSavedAndTheWindowSaysSoNeverSaved) {
    write_fixtures();
    fs::permissions(db_file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto d = open();
    d->on_select(row_of(*d, "sf2"));
    prompts_.shown.clear();
    d->save_game();
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].title, "Error");
    EXPECT_TRUE(prompts_.shown[0].text.starts_with("Failed to save DB:\n")) << prompts_.shown[0].text;
    EXPECT_NE(prompts_.shown[0].text.find(db_file_.string() + " is read-only"), std::string::npos) << prompts_.shown[0].text;
    EXPECT_EQ(vt::read_text(db_file_), FIXTURE_DB);
    // Renaming a new file over a read-only one needs just a writable folder, so the mode is
    // checked along with the content to show the file was not replaced.
    EXPECT_EQ(fs::status(db_file_).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(QuesselData_, TheSeedAmongTheAssetsIsReadButTheDataFolderIsWritten) {
    const fs::path seed = root_.path() / "assets" / "VX_GameData_V3.json";
    vt::write_text(seed, FIXTURE_DB);
    // Built by hand instead of through open(), because the path to read is the seed. The refresh
    // that open() would do must follow, or there is no list to select from.
    QuesselData d(prompts_, nullptr, {root_.path(), seed, root_.path() / "none.csv"});
    EXPECT_EQ(d.write_path(), db_file_);
    d.refresh_list();
    d.on_select(row_of(d, "sf2"));
    d.editor().primary[16] = "#aabbcc";  // MENU
    d.save_game();
    EXPECT_EQ(vt::read_text(seed), FIXTURE_DB);
    EXPECT_EQ(file_db()["sf2"]["controls"]["P1_A"], "#010203|#040506");
    // The first save writes all the records read from the seed, not just the edited one.
    EXPECT_TRUE(file_db().contains("default"));
}

TEST_F(QuesselData_, CreateFromDefaultsAndTheEditorRules) {
    write_fixtures();
    auto d = open();
    d->on_select(row_of(*d, "sf2"));
    d->create_profile_from_defaults();
    EXPECT_EQ(prompts_.shown.back(),
              (ScriptedPrompts::Shown{"information", "Profile Exists", "A profile already exists for this game."}));

    // A record without colours shows cleared FX boxes and speed 1.0.
    d->on_select(row_of(*d, "default"));
    // This record does store rainbow as true and a speed of 3.0, but with empty controls neither
    // is shown.
    EXPECT_EQ(d->editor().fx, (std::array<bool, 4>{}));
    EXPECT_EQ(d->editor().speed_tenths, 10);

    d->on_select(row_of(*d, "sayhitwice"));
    d->set_lighting_policy("ARCADE_ONLY");
    EXPECT_FALSE(d->editor().use_default_fx);
    // The checkbox and the policy drive each other. Ticking sets FX_ONLY and clearing sets AUTO,
    // so the earlier ARCADE_ONLY does not return.
    d->set_use_default_fx(true);
    EXPECT_EQ(d->editor().lighting_policy, "FX_ONLY");
    d->set_use_default_fx(false);
    EXPECT_EQ(d->editor().lighting_policy, "AUTO");
    // The policy is compared without regard to case but kept as typed: the record below holds
    // "fx_only".
    d->set_lighting_policy("fx_only");
    EXPECT_TRUE(d->editor().use_default_fx);
    d->editor().fx[3] = true;
    d->create_profile_from_defaults();
    EXPECT_EQ(prompts_.shown.back(),
              (ScriptedPrompts::Shown{"information", "Profile Created", "Created profile for 'sayhitwice'."}));
    const json rec = file_db()["sayhitwice"];
    EXPECT_EQ(rec.dump(), R"({"controls":{},"fx":{"rainbow":false,"breath":false,"strobe":false,"fade":true},)"
                          R"("speed":1.0,"vendor":"Somebody","profile":{"controller_mode":"ARCADE_PANEL",)"
                          R"("lighting_policy":"fx_only","default_fx":""}})");
    EXPECT_EQ(d->rows()[row_of(*d, "sayhitwice")]._profile, "META");

    // Picking refuses outside ARCADE_PANEL and takes the chooser's colour otherwise.
    prompts_.colours = {std::string("#A0B0C0")};
    d->set_controller_mode("GAMEPAD_GENERIC");
    EXPECT_FALSE(d->pick_color(3, false));
    d->set_controller_mode("ARCADE_PANEL");
    // The refused pick did not use up the queued colour. The second argument selects the secondary
    // colour, which is stored in lower case.
    EXPECT_TRUE(d->pick_color(3, true));
    EXPECT_EQ(d->editor().secondary[3], "#a0b0c0");
    EXPECT_FALSE(d->pick_color(16, false));  // cancelled
}

TEST_F(QuesselData_, ContextMenuActionsChangeOnlyTheCopyUntilAWrite) {
    write_fixtures();
    const std::string before = vt::read_text(db_file_);
    auto d = open();

    d->select(row_of(*d, "sayhitwice"));
    EXPECT_FALSE(d->selected_has_record());
    d->context_create_profile();
    EXPECT_EQ(d->current_rom(), "sayhitwice");
    ASSERT_NE(d->record("sayhitwice"), nullptr);
    // The menu's new record has an empty vendor, whereas create_profile_from_defaults takes the
    // catalog's developer.
    EXPECT_EQ((*d->record("sayhitwice"))["vendor"], "");
    EXPECT_EQ(d->rows()[row_of(*d, "sayhitwice")]._profile, "META");

    d->select(row_of(*d, "sf2"));
    // One answer for each of the four calls below: a name that is trimmed and lowered to "my
    // game", one that collides with pacman once lowered, a blank one and a cancel.
    prompts_.texts = {std::string("  My Game "), std::string("PACMAN"), std::string("   "), std::nullopt};
    d->context_duplicate_profile();
    ASSERT_NE(d->record("my game"), nullptr);
    EXPECT_EQ(*d->record("my game"), *d->record("sf2"));
    d->select(row_of(*d, "sf2"));
    d->context_duplicate_profile();
    EXPECT_EQ(prompts_.shown.back(), (ScriptedPrompts::Shown{"warning", "Duplicate Key", "'pacman' already exists."}));
    d->select(row_of(*d, "sf2"));
    d->context_duplicate_profile();
    d->context_duplicate_profile();
    // Duplicating never makes the copy the current game; that is still the one created above.
    EXPECT_EQ(d->current_rom(), "sayhitwice");

    d->select(row_of(*d, "pac_man"));
    // The first answer declines and the record stays; the second confirms.
    prompts_.yes_no = {false, true};
    d->context_delete_profile();
    EXPECT_NE(d->record("pac_man"), nullptr);
    d->context_delete_profile();
    EXPECT_EQ(prompts_.shown.back(),
              (ScriptedPrompts::Shown{"question", "Delete Profile", "Remove in-memory profile 'pac_man'?"}));
    EXPECT_EQ(d->record("pac_man"), nullptr);
    EXPECT_EQ(vt::read_text(db_file_), before);

    // The next whole write carries every one of them.
    d->on_select(row_of(*d, "sf2"));
    d->save_game();
    const json saved = file_db();
    EXPECT_EQ(vt::read_text(db_file_), dump_file_form(saved, 4));
    EXPECT_TRUE(saved.contains("my game"));
    EXPECT_TRUE(saved.contains("sayhitwice"));
    // pac_man is still in the file at the time of the save, yet it must not be brought back as
    // another writer's record, because it was deleted here.
    EXPECT_FALSE(saved.contains("pac_man"));
}

TEST_F(QuesselData_, ExportWritesOnePlainFileInsideExports) {
    write_fixtures();
    auto d = open();
    d->select(row_of(*d, "sf2"));
    d->context_export_profile();
    const fs::path out = root_.path() / "exports" / "sf2.json";
    EXPECT_EQ(prompts_.shown.back(), (ScriptedPrompts::Shown{"information", "Exported", "Profile exported:\n" + out.string()}));
    const std::string text = vt::read_text(out);
    // An export indents by two blanks and ends with a line feed, unlike the database. Colours stay
    // in their stored decimal form.
    EXPECT_EQ(text.substr(0, 40), "{\n  \"controls\": {\n    \"P1_A\": \"1,2,3|4,5");
    EXPECT_EQ(text.back(), '\n');
    // Keys are sorted in the export: breath and fade come before rainbow, which the record has
    // first.
    EXPECT_NE(text.find("\"fx\": {\n    \"breath\": true,\n    \"fade\": false,\n    \"rainbow\": false"), std::string::npos);
    EXPECT_LT(text.find("\"speed\""), text.find("\"vendor\""));
    // A second export replaces the file.
    vt::write_text(out, "old");
    d->context_export_profile();
    EXPECT_EQ(vt::read_text(out), text);

    // Duplicate keeps punctuation; such a key never becomes a path.
    for (const std::string key : {"../x", "a/b", "c:x"}) {
        prompts_.texts = {key};
        d->select(row_of(*d, "sf2"));
        d->context_duplicate_profile();
        d->select(row_of(*d, key));
        prompts_.shown.clear();
        d->context_export_profile();
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0].kind, "warning") << key;
    }
    EXPECT_FALSE(fs::exists(root_.path() / "x.json"));
    EXPECT_FALSE(fs::exists(root_.path() / "exports" / "a"));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root_.path() / "exports")) ++files;
    // Only sf2.json may be there, which also rules out a file for "c:x" or a leftover from
    // writing.
    EXPECT_EQ(files, 1u);
}

TEST_F(QuesselData_, CancelPutsTheSnapshotBack) {
    write_fixtures();
    auto d = open();
    d->on_select(row_of(*d, "sf2"));
    d->editor().primary[0] = "#ffffff";
    d->editor().vendor = "changed";
    d->set_controller_mode("LIGHTGUN");
    // Nothing was saved in between, so the snapshot is the record as it was selected; colours,
    // vendor and controller mode all go back to it.
    d->cancel_changes();
    EXPECT_EQ(d->editor().primary[0], "#010203");
    EXPECT_EQ(d->editor().vendor, "Capcom");
    EXPECT_EQ(d->editor().controller_mode, "ARCADE_PANEL");
}

}  // namespace
}  // namespace vx::app
