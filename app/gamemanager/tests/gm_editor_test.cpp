// The record editor's rules without widgets: loading a record into field
// values, the texts of the EVENTS card, summary and details, SAVE CHANGES'
// key and what it writes, the count line.

#include <gtest/gtest.h>

#include "gm_editor.hpp"

namespace vx::app {
namespace {

CatalogRow row_of(const json& cells) { return CatalogRow::from_json(cells); }

// The catalogue row is the last source for a field. Its year, 1991, differs from the 1992 in the
// record's base below, so a test can tell which of the two was used.
const CatalogRow SF2_ROW = row_of({{"ROM Key", "sf2"},
                                   {"Game Name", "Street Fighter II"},
                                   {"Developer", "Capcom"},
                                   {"Year", "1991"},
                                   {"Genres", "Fighting"},
                                   {"Platforms", "Arcade"},
                                   {"Recommended Platform", "MAME"},
                                   {"Rank", "4"}});

TEST(GmEditor, LoadingARecordFillsEveryFieldAndLeavesTheRecordAlone) {
    // One record mixes the forms a stored game can have: a number and a text in metadata, padded
    // texts, an empty override year, and events given both as objects and as a plain string.
    const json record = json::parse(R"({
        "vendor": " Capcom ",
        "metadata": {"players": 2, "input_buttons": "6", "description": " Hadouken "},
        "catalog_override": {"title": "SF II Turbo", "year": ""},
        "catalog_base": {"title": "Street Fighter 2", "year": "1992"},
        "profile": {"lighting_policy": "FX_ONLY", "fx_on_start": "RAINBOW", "fx_on_end": "",
                    "events": {"GAME_QUIT": {"animation": "Outro", "button_map": "Neo"},
                               "FE_START": "PULSE_RED", "LIST_CHANGE": {"animation": "", "button_map": "NONE"}}}
    })");
    // The copy is compared after the load, to show that filling in defaults does not write back
    // into the record.
    const json before = record;
    const GmLoadedRecord r = gm_load_record(record, SF2_ROW, "SF2");
    EXPECT_EQ(record, before);
    EXPECT_TRUE(r.override_enabled);
    const json& f = r.fields;
    // Override wins where it is set; the base, else the row, elsewhere.
    EXPECT_EQ(f["title"], "SF II Turbo");
    // The override year is empty and so counts as not set, which lets the base's 1992 through.
    // Developer is in neither place and comes from the row.
    EXPECT_EQ(f["year"], "1992");
    EXPECT_EQ(f["developer"], "Capcom");
    EXPECT_EQ(f["rec_platform"], "MAME");
    // The key passed by the caller is shown, in its own case, and not the row's "sf2".
    EXPECT_EQ(f["rom_key"], "SF2");
    // The number 2 becomes text, as the editor's fields hold texts.
    EXPECT_EQ(f["players"], "2");
    EXPECT_EQ(f["description"], "Hadouken");
    EXPECT_EQ(f["input_control"], "");
    EXPECT_EQ(f["vendor"], "Capcom");
    EXPECT_EQ(f["controller_mode"], "ARCADE_PANEL");
    EXPECT_EQ(f["lighting_policy"], "FX_ONLY");
    EXPECT_EQ(f["fx_on_start"], "RAINBOW");
    // An empty effect and a missing one both show as NONE.
    EXPECT_EQ(f["fx_on_end"], "NONE");
    EXPECT_EQ(f["default_fx"], "NONE");
    // The start effect stands in for GAME_START; the stored map is kept.
    EXPECT_EQ(f["gm_event_GAME_START"], "RAINBOW (Current Deck)");
    EXPECT_EQ(f["gm_event_GAME_QUIT"], "Outro (Neo)");
    // An event stored as a plain string has no map, so no brackets follow it; one stored as an
    // object shows its map, as in "Outro (Neo)".
    EXPECT_EQ(f["gm_event_FE_START"], "PULSE_RED");
    // Without an animation the field shows a bare NONE, while the summary and the details still
    // add the stored map as "NONE (NONE)".
    EXPECT_EQ(f["gm_event_LIST_CHANGE"], "NONE");
    EXPECT_EQ(f["gm_event_DEFAULT"], "NONE");
    // The summary names the configured events in alphabetical order. The details list the known
    // events in a fixed order, with NONE for those not configured.
    EXPECT_EQ(f["event_summary"],
              "Configured: FE_START:PULSE_RED, GAME_QUIT:Outro (Neo), GAME_START:RAINBOW (Current Deck), "
              "LIST_CHANGE:NONE (NONE)");
    EXPECT_EQ(r.details,
              "FE_START: PULSE_RED\nFE_QUIT: NONE\nSCREENSAVER_START: NONE\nSCREENSAVER_STOP: NONE\n"
              "LIST_CHANGE: NONE (NONE)\nGAME_START: RAINBOW (Current Deck)\nGAME_QUIT: Outro (Neo)\n"
              "GAME_PAUSE: NONE\nAUDIO_ANIMATION: NONE\nSPEAK_CONTROLS: NONE\nDEFAULT: NONE");
}

TEST(GmEditor, WithTheOverrideOffTheBaseShowsAndAGameWithoutRecordTakesTheRow) {
    // The override holds a title but is switched off, so "Mine" is passed over for the base title.
    const json record = {{"override_enabled", false},
                         {"catalog_override", {{"title", "Mine"}}},
                         {"catalog_base", {{"title", "Base Title"}}}};
    const GmLoadedRecord off = gm_load_record(record, SF2_ROW, "sf2");
    EXPECT_FALSE(off.override_enabled);
    EXPECT_EQ(off.fields["title"], "Base Title");
    EXPECT_EQ(off.fields["developer"], "Capcom");

    const GmLoadedRecord none = gm_load_record(json::object(), SF2_ROW, "sf2");
    // A record that does not mention the override counts as having it enabled.
    EXPECT_TRUE(none.override_enabled);
    EXPECT_EQ(none.fields["title"], "Street Fighter II");
    EXPECT_EQ(none.fields["controller_mode"], "ARCADE_PANEL");
    EXPECT_EQ(none.fields["lighting_policy"], "AUTO");
    EXPECT_EQ(none.fields["event_summary"], "Configured: NONE");
    EXPECT_EQ(none.fields["preview_status"], "Preview: NONE");
}

TEST(GmEditor, TopLevelEventsServeWhenTheProfileHasNone) {
    // An empty events object in the profile counts as none, so the top-level events are read. The
    // texts are trimmed: " Freeze " loses its spaces, and a map of one space is no map.
    const json record = {{"events", {{"GAME_PAUSE", {{"animation", " Freeze "}, {"button_map", " "}}}}},
                         {"profile", {{"events", json::object()}, {"default_fx", "BREATH"}}}};
    const json events = gm_effective_event_map(record, "NONE", "NONE", "BREATH");
    EXPECT_EQ(gm_event_value_text(events, "GAME_PAUSE"), "Freeze");
    // The default effect passed in fills DEFAULT and is given the Current Deck map, while
    // GAME_START stays unbound.
    EXPECT_EQ(gm_event_value_text(events, "DEFAULT"), "BREATH (Current Deck)");
    EXPECT_EQ(gm_event_value_text(events, "GAME_START"), "NONE");
}

TEST(GmEditor, SaveKeyComesFromTheRomKeyElseTheTitle) {
    struct Case {
        const char* title;
        const char* rom_key;
        const char* key;
        // Empty where a key is expected; otherwise the title of the error.
        const char* error_title;
    };
    // "Pac-Man!" loses its punctuation and capitals and gives "pacman". A ROM key that was typed
    // in is trimmed but keeps its case. "!!!" leaves nothing to build a key from, and a blank
    // title is refused even with a valid ROM key.
    const Case cases[] = {
        {"Pac-Man!", "", "pacman", ""},
        {" Galaga ", " GALAGA88 ", "GALAGA88", ""},
        {"!!!", "", "", "Missing ROM Key"},
        {"  ", "sf2", "sf2", "Missing Title"},
    };
    for (const Case& c : cases) {
        const GmSaveKey k = gm_save_key({{"title", c.title}, {"rom_key", c.rom_key}});
        EXPECT_EQ(k.error_title, c.error_title) << c.title;
        if (k.ok()) {
            EXPECT_EQ(k.key, c.key) << c.title;
        }
    }
    // The rom_key field is absent here and is treated like an empty one.
    EXPECT_EQ(gm_save_key({{"title", "!!!"}}).error_text, "Unable to generate ROM key.");
    EXPECT_EQ(gm_save_key({{"title", ""}}).error_text, "Enter a game title before saving.");
}

TEST(GmEditor, WritingTheEditorKeepsOtherKeysAndTheFirstCatalogueBase) {
    json fields = gm_field_defaults();
    fields["title"] = " Street Fighter II ";
    fields["platform"] = "Arcade";
    fields["vendor"] = " Capcom ";
    fields["players"] = "2";
    fields["fx_on_start"] = "RAINBOW";
    fields["lighting_policy"] = "OFF";
    // The record already holds things the editor has no field for, such as controls and notes, to
    // show that they outlive the save.
    json record = {{"controls", {{"P1_A", "255,0,0"}}},
                   {"metadata", {{"players", 2}, {"notes", "keep"}}},
                   {"profile", {{"events", {{"GAME_START", "X"}}}}}};
    gm_write_fields_into_record(record, fields, false, &SF2_ROW);
    EXPECT_EQ(record["controls"], json({{"P1_A", "255,0,0"}}));
    EXPECT_EQ(record["vendor"], "Capcom");
    EXPECT_EQ(record["metadata"], json({{"players", "2"}, {"notes", "keep"}, {"input_buttons", ""},
                                        {"input_control", ""}, {"source", ""}, {"description", ""}}));
    // Saving leaves the events alone: GAME_START stays "X" although fx_on_start becomes RAINBOW.
    // Effects that are not set are stored as empty texts, which loading shows as NONE again.
    EXPECT_EQ(record["profile"], json({{"events", {{"GAME_START", "X"}}},
                                       {"controller_mode", "ARCADE_PANEL"},
                                       {"lighting_policy", "OFF"},
                                       {"default_fx", ""},
                                       {"fx_on_start", "RAINBOW"},
                                       {"fx_on_end", ""}}));
    EXPECT_EQ(record["override_enabled"], false);
    // Every catalogue field is written, blank ones as empty text, which loading treats as not set.
    // The editor's "platform" is stored under "platforms".
    EXPECT_EQ(record["catalog_override"], json({{"title", "Street Fighter II"}, {"developer", ""}, {"year", ""},
                                                {"genre", ""}, {"platforms", "Arcade"}, {"rec_platform", ""},
                                                {"rank", ""}}));
    const json base = {{"title", "Street Fighter II"}, {"developer", "Capcom"}, {"year", "1991"},
                       {"genre", "Fighting"},          {"platforms", "Arcade"}, {"rec_platform", "MAME"},
                       {"rank", "4"}};
    EXPECT_EQ(record["catalog_base"], base);

    fields["title"] = "Renamed";
    gm_write_fields_into_record(record, fields, true, nullptr);
    // The base was taken from the row at the first save and is not rewritten by the second, so
    // renaming the game touches only the override.
    EXPECT_EQ(record["catalog_base"], base);
    EXPECT_EQ(record["catalog_override"]["title"], "Renamed");

    // A value that is not an object is replaced by a new record, and with no row to copy from its
    // base title is empty.
    json fresh = "not a record";
    gm_write_fields_into_record(fresh, fields, true, nullptr);
    EXPECT_EQ(fresh["catalog_base"]["title"], "");
}

TEST(GmEditor, CountLine) {
    EXPECT_EQ(gm_count_line(3, "VX_GameData_V3.json", 3, 1, true),
              "DB: 3 (VX_GameData_V3.json)  |  Library: 3  |  Showing: 1 (filtered)");
    // An empty file name drops the brackets after the database count, and "(filtered)" appears
    // only when the flag is given.
    EXPECT_EQ(gm_count_line(0, "", 5, 5, false), "DB: 0  |  Library: 5  |  Showing: 5");
}

}  // namespace
}  // namespace vx::app
