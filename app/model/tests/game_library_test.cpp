#include <gtest/gtest.h>

#include <functional>

#include "AppState.hpp"
#include "game_catalogue.hpp"
#include "game_library.hpp"
#include "vx/game_db.hpp"
#include "vx/json_io.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

TEST(GameDbKeys, ARomKeyFindsItsDatabaseKeyWhateverItsCase) {
    const json both = json::parse(R"({"SF2": {"vendor": "upper"}, "sf2": {"vendor": "lower"}, " MK ": 5})");
    const json upper_only = json::parse(R"({"SF2": {"vendor": "upper"}})");
    struct Case {
        const json* db;
        const char* rom;
        const char* key;
    };
    const json not_a_map = json::array();
    for (const Case& c : {Case{&both, "sf2", "sf2"}, Case{&both, " SF2 ", "SF2"}, Case{&upper_only, "sf2", "SF2"},
                          Case{&both, "mk", " MK "}, Case{&both, "  ", ""}, Case{&both, "dkong", ""},
                          Case{&not_a_map, "sf2", ""}})
        EXPECT_EQ(_resolve_db_key(GameRecords(*c.db), c.rom), c.key) << c.rom;

    // A stored value that is not an object reads as an empty record.
    EXPECT_EQ(_db_entry(GameRecords(both), "mk"), (std::pair<json, std::string>{json::object(), " MK "}));
    EXPECT_EQ(_db_entry(GameRecords(both), "SF2").first["vendor"], "upper");
    EXPECT_EQ(_rom_key_from_title("Star Gate 2000!"), "stargate2000");
    EXPECT_EQ(_rom_key_from_title(""), "");
}

TEST(GameDbKeys, AStoredKeyGivesTheGameOfItsTrimmedLowerCaseForm) {
    struct Case {
        const char* stored;
        const char* game;
        bool same;
    };
    for (const Case& c : {Case{"mk2", "mk2", true}, Case{"MK2", "mk2", true}, Case{" Mk2\t", "mk2", true},
                          Case{"\r\nMK2  ", "mk2", true}, Case{"mk2x", "mk2", false}, Case{" mk2x", "mk2", false},
                          Case{"mk", "mk2", false}, Case{" mk ", "mk2", false}, Case{"m k2", "mk2", false},
                          Case{"   ", "", true}, Case{"a", "", false}})
        EXPECT_EQ(is_key_of(c.stored, c.game), c.same) << '"' << c.stored << "\" of \"" << c.game << '"';
}

TEST(GameCatalogueFile, LoadsTolerantlyAndSavesIndentedByFourAndEscaped) {
    TempDir dir;
    const auto file = dir.path() / "games" / "VX_GameData_V3.json";
    GameCatalogue games;
    games.load(file);
    EXPECT_EQ(games.db().whole(), json::object());
    EXPECT_EQ(games.unread_file(), std::nullopt) << "no file is no fault";
    write_text(file, "[1, 2]");
    games.load(file);
    EXPECT_EQ(games.db().whole(), json::object());
    ASSERT_TRUE(games.unread_file());
    EXPECT_NE(games.unread_file()->find(file.string()), std::string::npos) << *games.unread_file();
    EXPECT_EQ(*games.unread_file(),
              file.string() + " could not be read: it holds no game records (not a JSON object)");

    // A file that does not parse (truncated) is named, and no write replaces
    // it until the operator has been told: the first save is refused with the
    // reason, the next keeps it beside itself.
    write_text(file, "{ broken");
    games.load(file);
    ASSERT_TRUE(games.unread_file());
    EXPECT_NE(games.unread_file()->find(file.string()), std::string::npos) << *games.unread_file();
    // The parser's reason follows the colon.
    const std::string said = *games.unread_file();
    const std::string head = file.string() + " could not be read: ";
    ASSERT_EQ(said.rfind(head, 0), 0u) << said;
    EXPECT_GT(said.size(), head.size() + 5) << said;
    const json db = json::parse(R"({"zed": {"vendor": "Technōs"}, "abc": {}})");
    games.put("zed", db["zed"]);
    games.put("abc", db["abc"]);
    const auto refused = games.save();
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find(file.string()), std::string::npos) << *refused;
    EXPECT_NE(refused->find("Nothing was written"), std::string::npos) << *refused;
    EXPECT_EQ(read_text(file), "{ broken");
    EXPECT_EQ(games.db().whole(), db) << "the new records wait in memory";
    ASSERT_EQ(games.save(), std::nullopt);
    EXPECT_EQ(games.unread_file(), std::nullopt);
    EXPECT_EQ(read_text(file), "{\n    \"zed\": {\n        \"vendor\": \"Techn\\u014ds\"\n    },\n    \"abc\": {}\n}");
    int backups = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        if (e.path().filename().string().rfind("VX_GameData_V3.json.bak-", 0) == 0)
            backups += read_text(e.path()) == "{ broken";
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(load_game_db(file), db);

    // A folder that cannot be made: the system's message, the file untouched.
    write_text(dir.path() / "plain", "x");
    const auto error = games.save(dir.path() / "plain" / "VX_GameData_V3.json");
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("plain"), std::string::npos) << *error;
}

// Another program saved the file after this one read it: its records stay,
// ours (changed, new, removed) go on top, and the listeners hear which keys
// were written, or that the whole database may have changed.
TEST(GameCatalogueFile, AWriteKeepsAnotherWritersRecordsAndAnnouncesItsKeys) {
    TempDir dir;
    const auto file = dir.path() / "games" / "VX_GameData_V3.json";
    write_text(file, R"({"pacman": {"vendor": "Namco"}, "sf2": {"vendor": "Capcom"}, "mk": {}})");
    GameCatalogue games;
    std::vector<std::vector<std::string>> heard;
    games.changed = [&](const std::vector<std::string>& keys) { heard.push_back(keys); };
    games.load(file);
    ASSERT_EQ(heard, (std::vector<std::vector<std::string>>{{}}));

    games.edit("sf2")["vendor"] = "Capcom Japan";
    games.put("dkong", json{{"vendor", "Nintendo"}});
    games.erase("mk");
    // Meanwhile another writer changes pacman and adds galaga; the size
    // changes, so no time stamp resolution can hide it.
    json other = load_game_db(file);
    other["pacman"]["vendor"] = "Namco (other writer)";
    other["galaga"] = json{{"vendor", "Namco"}};
    write_text(file, dump_file_form(other, 4));

    ASSERT_EQ(games.save(), std::nullopt);
    const json saved = load_game_db(file);
    EXPECT_EQ(saved["pacman"]["vendor"], "Namco (other writer)");
    EXPECT_EQ(saved["galaga"]["vendor"], "Namco");
    EXPECT_EQ(saved["sf2"]["vendor"], "Capcom Japan");
    EXPECT_EQ(saved["dkong"]["vendor"], "Nintendo");
    EXPECT_FALSE(saved.contains("mk"));
    EXPECT_EQ(games.db().whole(), saved);
    EXPECT_EQ(heard.back(), std::vector<std::string>{});  // others' records came in

    // Nobody else wrote since: only this write's key is announced.
    games.edit("galaga")["vendor"] = "Namco / Midway";
    ASSERT_EQ(games.save(), std::nullopt);
    EXPECT_EQ(heard.back(), std::vector<std::string>{"galaga"});
    EXPECT_EQ(load_game_db(file)["galaga"]["vendor"], "Namco / Midway");
}

// The unchanged records are copied from the file last read or written,
// whose text the memory does not keep: every write gives the file form of
// the whole database, also when that file was rewritten in another form,
// shortened or removed in between, and the records written anew are then
// copied from the new file.
TEST(GameCatalogueFile, WritesCopyUnchangedRecordsFromTheFileAndMatchTheWholeForm) {
    TempDir dir;
    const auto file = dir.path() / "games" / "VX_GameData_V3.json";
    json db = json::object();
    for (int i = 0; i < 40; ++i) db["game" + std::to_string(i)] = {{"vendor", "Vendör " + std::to_string(i)}, {"n", i}};
    write_text(file, dump_file_form(db, 4));
    GameCatalogue games;
    games.load(file);
    struct Step {
        const char* what;
        std::function<void()> between;
    };
    int n = 0;
    for (const Step& s : std::vector<Step>{
             {"the file as read", [] {}},
             {"the file as written here", [] {}},
             {"the file removed", [&] { fs::remove(file); }},
             {"a shorter file of the same records",
              [&] {
                  games.save();
                  write_text(file, games.db().whole().dump());
              }},
         }) {
        games.edit("game" + std::to_string(n++))["vendor"] = std::string("changed by ") + s.what;
        s.between();
        ASSERT_EQ(games.save(), std::nullopt) << s.what;
        EXPECT_EQ(read_text(file), dump_file_form(games.db().whole(), 4)) << s.what;
    }
    EXPECT_EQ(load_game_db(file)["game3"]["vendor"], "changed by a shorter file of the same records");
}

// The catalogue keeps a record read from the file as its text and parses it
// when asked: a write puts back the text of every record not changed here as
// the file held it, and writes the changed ones, and the ones whose text was
// not the writer's form, as the writer writes them; a record written here
// reads back as it was set, and the next write leaves its text as it is.
TEST(GameCatalogueFile, RecordsKeptAsTextAreWrittenBackAsReadAndChangedOnesAsTheWriterWrites) {
    TempDir dir;
    const auto file = dir.path() / "games" / "VX_GameData_V3.json";
    json db = json::object();
    for (int i = 0; i < 24; ++i)
        db["game" + std::to_string(i)] = {{"vendor", "Vendör " + std::to_string(i)}, {"speed", 1.25}, {"n", i}};
    // Not the writer's form: another indent, and a number the writer writes shorter.
    const std::string odd = "{\n      \"vendor\":  \"Odd\",\n        \"speed\": 1.50\n    }";
    std::string text = dump_file_form(db, 4);
    text.insert(text.size() - 2, ",\n    \"odd\": " + odd);
    write_text(file, text);
    db["odd"] = {{"vendor", "Odd"}, {"speed", 1.5}};

    GameCatalogue games;
    games.load(file);
    // Every record read, some more than once; a reference handed out first
    // still holds its record after all the others were asked for.
    const json& first = games.db().at("game0");
    for (int round = 0; round < 2; ++round)
        for (auto it = games.db().begin(); it != games.db().end(); ++it)
            EXPECT_EQ(games.db().at(it.key()), db[it.key()]) << it.key();
    EXPECT_EQ(&games.db()["game0"], &first);
    EXPECT_EQ(first, db["game0"]);

    struct Change {
        const char* what;
        std::function<void()> change;
    };
    for (const Change& c : std::vector<Change>{
             {"nothing changed", [] {}},
             {"one record edited", [&] { games.edit("game1")["vendor"] = "Edited"; }},
             {"one put and one added", [&] {
                  games.put("game2", {{"vendor", "Put"}, {"speed", 0.1}});
                  games.put("new", json::object());
              }},
             {"one removed", [&] { games.erase("game3"); }},
             {"nothing changed after those writes", [] {}},
         }) {
        c.change();
        const json expected_records = games.db().whole();
        ASSERT_EQ(games.save(), std::nullopt) << c.what;
        // The record texts the file held stand as they were, and the writer
        // wrote the rest: the whole file is the writer's form of the records.
        EXPECT_EQ(read_text(file), dump_file_form(expected_records, 4)) << c.what;
        EXPECT_EQ(games.db().whole(), expected_records) << c.what;
        EXPECT_EQ(load_game_db(file), expected_records) << c.what;
    }
    EXPECT_EQ(games.db()["game1"]["vendor"], "Edited");
    EXPECT_EQ(games.db()["game2"]["speed"], 0.1);
    EXPECT_FALSE(games.db().contains("game3"));
}

// The rows of a database read from its file, whose records are kept as their
// text with the parts the lists read, are the rows of the whole records.
TEST(GameCatalogueFile, RowsOfRecordsKeptAsTextAreTheRowsOfTheWholeRecords) {
    TempDir dir;
    const auto file = dir.path() / "games" / "VX_GameData_V3.json";
    const json db = json::parse(R"json({
        "SF2": {"catalog_override": {"title": "  "}, "metadata": {"title": "Street Fighter II", "year": 1991},
                "catalog_base": {"title": "Base", "developer": "Capcom", "platforms": "Arcade"}, "vendor": ""},
        "sf2": {"catalog": {"title": "Lower Copy", "manufacturer": "Capcom"}},
        "galaga": {"override_enabled": false, "vendor": "Namco", "full_name": "Galaga (rev 2)",
                   "catalog_override": {"title": "Galaga Remix", "rank": "7", "rec_platform": "MAME"},
                   "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "AUTO", "default_fx": ""},
                   "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0"}},
        "partial": {"profile": {"controller_mode": "ARCADE_PANEL"}, "controls": {"P1_A": "1,2,3"}},
        "nocolours": {"controls": {}, "metadata": {"genre": false, "manufacturer": "Atari"}},
        "notanobject": "text",
        "oddtypes": {"catalog_override": "text", "metadata": [{"title": "In a list"}], "controls": ["P1_A"],
                     "profile": {"controller_mode": {"deep": [1, 2]}, "events": {"GAME_START": {"x": 1}}},
                     "catalog_base": {"title": {"not": "text"}, "developer": 7}}
    })json");
    write_text(file, dump_file_form(db, 4));
    GameCatalogue games;
    games.load(file);
    const json external = {{"titles", {{"nocolours", "Ext Title"}}}};
    ExternalGameFilesCfg cfg;
    cfg.enabled = cfg.include_in_library = true;
    const auto as_text = [](const std::vector<CatalogRow>& rows) {
        std::vector<std::vector<std::string>> out;
        for (const CatalogRow& r : rows) out.emplace_back(r.cells.begin(), r.cells.end());
        return out;
    };
    EXPECT_EQ(as_text(_load_game_catalog(games.db(), external, cfg)),
              as_text(_load_game_catalog(GameRecords(db), external, cfg)));
    for (auto it = db.begin(); it != db.end(); ++it) {
        // Built from the text alone, the parts the lists read are those of the whole record.
        EXPECT_EQ(games.db().find(it.key()).listed(), listed_record_parts(it.value())) << it.key();
        // What the standalone game manager's rows read.
        const json parts = listed_record_parts(it.value());
        for (const char* key : {"full_name", "vendor"})
            EXPECT_EQ(parts.is_object() && parts.contains(key), it->is_object() && it->contains(key)) << it.key();
        if (it->is_object()) {
            const json& controls = object_member(*it, "controls");
            EXPECT_EQ(object_member(parts, "controls").empty(), controls.empty()) << it.key();
            for (const char* key : {"controller_mode", "lighting_policy", "default_fx"})
                EXPECT_EQ(object_member(parts, "profile").contains(key), object_member(*it, "profile").contains(key))
                    << it.key();
        }
    }
}

// keys SF2 and sf2, a record with override off, one without a title, one
// with only a recommended platform.
json fixture_db() {
    return json::parse(R"({
        "SF2": {"catalog_override": {"title": "Street Fighter II"}, "vendor": "Capcom"},
        "sf2": {"catalog_override": {"title": "Lower Copy"}},
        "galaga": {"override_enabled": false, "vendor": "Namco",
                   "catalog_base": {"title": "Galaga", "developer": "Namco", "year": "1981", "genre": "Shooter",
                                    "rank": "7"},
                   "catalog_override": {"title": "Galaga Remix", "year": "2001", "platforms": "PC"},
                   "profile": {"controller_mode": "ARCADE_PANEL", "lighting_policy": "AUTO", "default_fx": "FADE",
                               "events": {"GAME_START": {"animation": "PULSE"}}},
                   "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0"}},
        "notitle": {"metadata": {"year": 1990, "manufacturer": "Atari"}},
        "recplat": {"catalog_base": {"title": "Rec Only", "rec_platform": "MAME"}},
        "mk": {"metadata": {"title": "Meta Title", "genre": "Fighter"}, "catalog": {"title": "Old", "manufacturer": "Midway"},
               "profile": {"controller_mode": "FIGHT_STICK", "fx_on_start": "RAINBOW", "fx_on_end": "FADE",
                           "events": {"GAME_QUIT": {"animation": "", "button_map": "Neo"}, "LIST_CHANGE": "",
                                      "DEFAULT": "STROBE"}}}
    })");
}

class Catalogue : public ::testing::Test {
protected:
    void SetUp() override {
        state_.games.replace(fixture_db());
        state_.deck.external_game_files = {{"colors", {{"dkong", {{"P1_BUTTON1", "Red"}}}, {"mk", {{"MENU", "Red"}}}}},
                                           {"titles", {{"dkong", "Donkey Kong"}, {"galaga", "Ext Galaga"}, {"xyz", "Ext Only"}}},
                                           {"status", ""}};
        _upsert_catalog_row(state_);
    }
    const CatalogRow& row(const std::string& rom) {
        const CatalogRow* r = state_.games.rows.find_by_rom(rom);
        if (!r) throw std::runtime_error("no row " + rom);
        return *r;
    }
    AppState state_;
};

TEST_F(Catalogue, OneRowPerLowerCaseKeyWithTheFirstRecordAndThePrecedenceOfSources) {
    std::vector<std::string> keys;
    for (const auto& r : state_.games.rows.rows()) keys.push_back(r.get("ROM Key"));
    EXPECT_EQ(keys, (std::vector<std::string>{"galaga", "mk", "notitle", "recplat", "sf2"}));
    EXPECT_EQ(row("sf2").get("Game Name"), "Street Fighter II");
    EXPECT_EQ(row("sf2").get("Developer"), "Capcom");
    // The catalogue takes the override values whether or not the override is on.
    EXPECT_EQ(row("galaga").get("Game Name"), "Galaga Remix");
    EXPECT_EQ(row("galaga").get("Year"), "2001");
    EXPECT_EQ(row("notitle").get("Game Name"), "notitle");
    EXPECT_EQ(row("notitle").get("Year"), "1990");
    EXPECT_EQ(row("notitle").get("Developer"), "Atari");
    EXPECT_EQ(row("mk").get("Game Name"), "Meta Title");
    EXPECT_EQ(row("mk").get("Developer"), "Midway");

    // External games join only while enabled and included.
    state_.settings.values = {{"external_game_files_enabled", true}};
    _upsert_catalog_row(state_);
    EXPECT_EQ(state_.games.rows.rows().size(), 5u);
    state_.settings.values["external_game_files_include_in_library"] = "yes";
    _upsert_catalog_row(state_);
    keys.clear();
    for (const auto& r : state_.games.rows.rows()) keys.push_back(r.get("ROM Key"));
    EXPECT_EQ(keys, (std::vector<std::string>{"dkong", "galaga", "mk", "notitle", "recplat", "sf2", "xyz"}));
    EXPECT_EQ(row("dkong").get("Game Name"), "Donkey Kong");
    EXPECT_EQ(row("galaga").get("Game Name"), "Galaga Remix");  // a record's title comes first
}

TEST_F(Catalogue, TheTitleListFiltersAndSortsWithoutRegardToCase) {
    state_.games.put("zz", {{"catalog_override", {{"title", "galaga remix"}}}});
    _upsert_catalog_row(state_);
    EXPECT_EQ(filtered_titles(state_.games.rows, ""),
              (std::vector<std::string>{"Galaga Remix", "galaga remix", "Meta Title", "notitle", "Rec Only",
                                        "Street Fighter II"}));
    EXPECT_EQ(filtered_titles(state_.games.rows, "  REMIX "), (std::vector<std::string>{"Galaga Remix", "galaga remix"}));
    EXPECT_TRUE(filtered_titles(state_.games.rows, "nothing").empty());
}

TEST_F(Catalogue, ASelectedGameShowsItsCatalogAndProfileTexts) {
    // Override off: the base values, no profile texts.
    GameSelection s = describe_game_selection(state_, row("galaga"));
    EXPECT_EQ(s.detail_vars["catalog_title"], "Galaga");
    EXPECT_EQ(s.detail_vars["catalog_year"], "1981");
    EXPECT_EQ(s.detail_vars["catalog_rank"], "7");
    // Without a base value the row's, which the catalogue took from the override.
    EXPECT_EQ(s.detail_vars["catalog_platform"], "PC");
    for (const char* key : {"profile_controller", "profile_policy", "profile_default_fx", "profile_events"})
        EXPECT_EQ(s.detail_vars[key], "\u2014") << key;
    EXPECT_EQ(s.detail_vars["profile_status"], "OVERRIDE (OFF)");
    EXPECT_EQ(s.detail_vars["profile_colors"], "Database");
    EXPECT_EQ(s.controller_mode, "UNKNOWN");

    // Override on: the override values and the profile with its stand-ins.
    state_.games.edit("galaga")["override_enabled"] = true;
    s = describe_game_selection(state_, row("galaga"));
    EXPECT_EQ(s.detail_vars["catalog_title"], "Galaga Remix");
    EXPECT_EQ(s.detail_vars["catalog_platform"], "PC");
    EXPECT_EQ(s.detail_vars["profile_controller"], "ARCADE_PANEL");
    EXPECT_EQ(s.detail_vars["profile_events"], "DEFAULT:FADE, GAME_START:PULSE (Current Deck)");
    EXPECT_EQ(s.detail_vars["profile_status"], "OVERRIDE");
    EXPECT_EQ(s.controller_mode, "ARCADE_PANEL");

    s = describe_game_selection(state_, row("mk"));
    EXPECT_EQ(s.detail_vars["profile_events"], "DEFAULT:STROBE, GAME_QUIT:NONE (Neo), GAME_START:RAINBOW");
    EXPECT_EQ(s.controller_mode, "FIGHT_STICK");
    EXPECT_EQ(state_.games.db()["mk"]["profile"]["events"].size(), 3u);  // the record is left as it was

    s = describe_game_selection(state_, row("recplat"));
    EXPECT_EQ(s.detail_vars["catalog_platform"], "MAME");
    EXPECT_EQ(describe_game_selection(state_, row("notitle")).detail_vars["catalog_platform"], "\u2014");
    EXPECT_EQ(s.detail_vars["profile_colors"], "Defaults");
    EXPECT_EQ(s.controller_mode, "UNKNOWN");

    s = describe_game_selection(state_, row("sf2"));
    EXPECT_EQ(s.db_key, "sf2");
    EXPECT_EQ(s.detail_vars["catalog_title"], "Lower Copy");  // sf2's own record; the row came from SF2
    EXPECT_EQ(s.detail_vars["profile_rom"], "sf2");

    // A game without a record: NONE, or EXTERNAL when the colour file knows it.
    state_.settings.values = {{"external_game_files_enabled", true}, {"external_game_files_include_in_library", true}};
    _upsert_catalog_row(state_);
    s = describe_game_selection(state_, row("dkong"));
    EXPECT_EQ(s.detail_vars["profile_status"], "EXTERNAL");
    EXPECT_EQ(s.detail_vars["profile_colors"], "External (Colors.ini)");
    EXPECT_EQ(s.detail_vars["profile_rom"], "dkong");
    EXPECT_EQ(s.controls, (json{{"P1_A", "Red"}}));
    EXPECT_EQ(describe_game_selection(state_, row("xyz")).detail_vars["profile_status"], "NONE");

    // A record stored empty, or as a value that is not a record, is still the game's record.
    state_.games.put("blank", json::object());
    state_.games.put("junk", 5);
    _upsert_catalog_row(state_);
    for (const char* rom : {"blank", "junk"}) {
        s = describe_game_selection(state_, row(rom));
        EXPECT_EQ(s.detail_vars["profile_status"], "OVERRIDE") << rom;
        EXPECT_EQ(s.db_key, rom);
    }
}

}  // namespace
}  // namespace vx::app
