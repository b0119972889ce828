// The FX library's looks, start-up entries and the Asset Manager's entries,
// on the real store in a temporary folder.
#include <gtest/gtest.h>

#include "vx/app_paths.hpp"

#include <regex>

#include "FXLibrary.hpp"
#include "engine/presets.hpp"
#include "fx_library_records.hpp"
#include "vx_testing.hpp"

namespace vx::app::fx {
namespace {

namespace fs = std::filesystem;

// Builds a record in the old flag-based form. A null speed leaves the key out altogether, so a
// case can tell a record without a speed from one whose speed is zero or unreadable.
json flagged(const std::string& name, const json& flags, const json& speed) {
    json main = {{"fx_flags", flags}};
    if (!speed.is_null()) main["speed"] = speed;
    return {{"name", name}, {"main", main}};
}

// Each row gives an old record and the look it must turn into. The first three let a set flag
// choose the profile and try the speed: 9 is held to 5.0, 0 is raised to 0.1, and the text "fast"
// leaves the profile's own 0.8. The next two have no flag set to true, so the word in the name
// decides, whatever its case or surrounding spaces.
TEST(FxLibraryRecords, LegacyLooks) {
    struct Case {
        json record;
        double rate;
        const char* curve;
        const char* wave;
        double stagger;
    };
    const std::vector<Case> cases = {
        {flagged("x", {{"strobe", true}}, 9), 5.0, "Linear", "Square", 0.0},
        {flagged("x", {{"breath", true}}, 0), 0.1, "Ease-In", "Sine", 0.06},
        {flagged("x", {{"fade", true}}, "fast"), 0.8, "Linear", "Triangle", 0.04},
        {flagged(" Hyper Strobe ", json::object(), nullptr), 3.0, "Linear", "Square", 0.0},
        {flagged("Pulse Red", {{"rainbow", false}}, nullptr), 1.2, "Ease-In", "Sine", 0.05},
        {json{{"main", "broken"}}, 1.0, "Linear", "Sine", 0.1},  // unnamed: the rainbow row
    };
    for (const auto& c : cases) {
        const auto s = _build_editor_state_from_legacy_fx(c.record);
        ASSERT_TRUE(s) << c.record;
        EXPECT_EQ((*s)["rate"], c.rate) << c.record;
        // The speed is stored under two keys, and both must carry the same value.
        EXPECT_EQ((*s)["anim_rate"], c.rate) << c.record;
        EXPECT_EQ((*s)["curve"], c.curve) << c.record;
        EXPECT_EQ((*s)["wave_type"], c.wave) << c.record;
        EXPECT_EQ((*s)["stagger"], c.stagger) << c.record;
        EXPECT_EQ((*s)["width"], 0.5);
        EXPECT_EQ((*s)["trim_end"], 100.0);
        // Pins the whole set of keys, so adding or dropping a field of the editor state means
        // changing this count too.
        EXPECT_EQ(s->size(), 21u);
    }
    // Only an object can be a record; an array gives no state at all, while an object with an
    // unusable main still gets the default look.
    EXPECT_FALSE(_build_editor_state_from_legacy_fx(json::array()));
    EXPECT_EQ(_effects_preset_editor_state("party_mode")["wave_type"], "Triangle");
    // An unknown preset id does not fail. It gets the same 0.1 stagger as the unnamed record in
    // the table above.
    EXPECT_EQ(_effects_preset_editor_state("nope")["stagger"], 0.1);

    // The upgrade changes the record in place and returns whether it did so. It stores one state
    // under both main and meta, and that stored state is what makes the second call return false.
    json legacy = flagged("r", {{"rainbow", true}}, 2);
    EXPECT_TRUE(_upgrade_legacy_fx_to_editor_state(legacy));
    EXPECT_EQ(legacy["meta"]["upgraded_from_legacy"], true);
    EXPECT_EQ(legacy["main"]["editor_state"], legacy["meta"]["editor_state"]);
    EXPECT_FALSE(_upgrade_legacy_fx_to_editor_state(legacy)) << "an editor state is kept";
    // A state found only under meta counts as well, so this record is not upgraded although its
    // main is missing.
    json meta_only = {{"name", "m"}, {"meta", {{"editor_state", {{"rate", 2}}}}}};
    EXPECT_FALSE(_upgrade_legacy_fx_to_editor_state(meta_only));
}

// The three records differ in what the filter looks at: a sound needs an audio_path that is not
// empty, and a preset needs the effects_preset source. Filter words are trimmed and compared
// ignoring case. Button maps and animations are never effects, so they reject all three, while an
// unknown word lets everything through instead of hiding the library.
TEST(FxLibraryRecords, KindFilter) {
    const json plain = {{"name", "a"}, {"audio_path", ""}, {"meta", {{"source", "fx_flags"}}}};
    const json sound = {{"name", "b"}, {"audio_path", "song.mp3"}};
    const json preset = {{"name", "c"}, {"meta", {{"source", "effects_preset"}}}};
    struct Case {
        const char* filter;
        bool plain, sound, preset;
    };
    for (const Case& c : std::vector<Case>{{"", true, true, true},
                                           {" All ", true, true, true},
                                           {"effect", true, true, true},
                                           {"audio", false, true, false},
                                           {"PRESETS", false, false, true},
                                           {"button maps", false, false, false},
                                           {"animations", false, false, false},
                                           {"whatever", true, true, true}}) {
        EXPECT_EQ(_fx_library_matches_filter(plain, c.filter), c.plain) << c.filter;
        EXPECT_EQ(_fx_library_matches_filter(sound, c.filter), c.sound) << c.filter;
        EXPECT_EQ(_fx_library_matches_filter(preset, c.filter), c.preset) << c.filter;
    }
}

// Gives each test its own folder and library file, because the test framework builds a new fixture
// object for every test. Tests that need an earlier state write the file first, then construct the
// library on it and call start.
class StartupEntries : public ::testing::Test {
protected:
    // The library's data-folder migration finds this test's root, never a
    // data folder beside the test program.
    void SetUp() override { override_app_root_for_tests(dir_ / "root"); }
    fs::path file() const { return dir_ / "VX_FXLibrary.json"; }
    // Lists the names in the order the store iterates them. The keys are random ids, so the fixed
    // order the first test expects holds only while iteration follows insertion and not the sorted
    // keys.
    std::vector<std::string> names(const FXLibrary& lib) const {
        std::vector<std::string> out;
        for (const auto& r : lib._db["fx"]) out.push_back(r["name"]);
        return out;
    }
    // Runs the two start-up steps with the quick entries first. New records are appended, so
    // swapping the calls would put the EFFECTS rows ahead of RAINBOW.
    void start(FXLibrary& lib) {
        _ensure_quick_fx_library_entries(lib);
        _ensure_effects_preset_library_entries(lib, get_preset_map());
    }
    testing::TempDir dir_;
};

TEST_F(StartupEntries, FirstStartWritesTenRecordsAndASecondChangesNothing) {
    {
        // The inner block ends this library's life before the file is read, so the second start
        // works from what was stored on disk and not from shared memory.
        FXLibrary lib(file());
        start(lib);
        EXPECT_EQ(names(lib), (std::vector<std::string>{"RAINBOW", "BREATH", "STROBE", "FADE",
                                                        "EFFECTS: SHOWROOM DEFAULT", "EFFECTS: CLASSIC STATIC",
                                                        "EFFECTS: NEON MINIMAL", "EFFECTS: PARTY MODE",
                                                        "EFFECTS: TEASE", "EFFECTS: TEASE INDEPENDENT"}));
        // The third group must begin with 4 and the fourth with 8, 9, a or b, which are the
        // version and variant marks of a random UUID.
        const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
        for (auto it = lib._db["fx"].begin(); it != lib._db["fx"].end(); ++it) {
            EXPECT_TRUE(std::regex_match(it.key(), v4)) << it.key();
            // The id is held twice, as the key and inside the record, and the two must agree.
            EXPECT_EQ((*it)["fx_id"], it.key());
        }
        const json& rainbow = *lib.get_fx_by_name("RAINBOW");
        EXPECT_EQ(rainbow["meta"]["source"], "quick_fx_template");
        // All four flags are written, the unset ones as false, so a record names its full flag
        // set.
        EXPECT_EQ(rainbow["main"]["fx_flags"], json({{"rainbow", true}, {"breath", false}, {"strobe", false}, {"fade", false}}));
        EXPECT_EQ(lib.get_fx_by_name("STROBE")->at("main")["editor_state"]["rate"], 1.0) << "the speed replaces the profile's rate";
        const json& party = *lib.get_fx_by_name("EFFECTS: PARTY MODE");
        EXPECT_EQ(party["meta"]["effects_preset_id"], "party_mode");
        EXPECT_EQ(party["main"]["speed"], 1.6);
        EXPECT_EQ(party["main"]["fx_flags"]["rainbow"], true);
    }
    const std::string bytes = testing::read_text(file());
    FXLibrary again(file());
    start(again);
    // Comparing the raw bytes also catches a rewrite that only reorders keys or hands out new ids,
    // which a comparison of names would miss.
    EXPECT_EQ(testing::read_text(file()), bytes);
}

// Starts on a library with three records, one for each path: a1 has flags but no editor state, b2
// already has a state, and c3 is a managed preset with an outdated description. The names
// "rainbow" and "Breath" must match their templates ignoring case, or the count would come to
// twelve: 3 present, 2 quick and 5 managed ones added make 10.
TEST_F(StartupEntries, ExistingRecordsAreUpgradedOrRewrittenOnlyWhenTheirPresetChanged) {
    const json doc = {{"fx",
                       {{"a1", {{"fx_id", "a1"}, {"name", "rainbow"}, {"main", {{"fx_flags", {{"rainbow", true}}}, {"speed", 2.0}}}}},
                        {"b2", {{"fx_id", "b2"}, {"name", "Breath"}, {"main", {{"editor_state", {{"rate", 0.3}}}}}}},
                        {"c3", {{"fx_id", "c3"}, {"name", "EFFECTS: TEASE"}, {"main", {{"speed", 9}}},
                                {"meta", {{"effects_preset_id", "tease"}, {"description", "old text"}}}}}}}};
    vx::write_json_file(file(), doc, 2);
    FXLibrary lib(file());
    start(lib);
    EXPECT_EQ(lib._db["fx"].size(), 10u) << "two quick entries and five managed ones were missing";
    // The rate comes from the record's own speed of 2.0, not from the rainbow profile.
    EXPECT_EQ(lib._db["fx"]["a1"]["main"]["editor_state"]["rate"], 2.0);
    EXPECT_EQ(lib._db["fx"]["a1"]["meta"]["upgraded_from_legacy"], true);
    EXPECT_EQ(lib._db["fx"]["b2"]["main"], json({{"editor_state", {{"rate", 0.3}}}})) << "left untouched";
    EXPECT_EQ(lib._db["fx"]["c3"]["meta"]["source"], "effects_preset") << "a changed description rewrites it";
    // Upgrading and rewriting happen in place, so the first record keeps its position and its id.
    EXPECT_EQ(lib._db["fx"].begin().key(), "a1");

    // Changing the operator's copy of a managed record survives the next start.
    json changed = lib._db["fx"]["c3"];
    // Only the speed differs now. The description was brought up to date by the first start, so
    // the next one finds no changed preset and leaves the record alone.
    changed["main"]["speed"] = 0.5;
    lib.save_fx(changed);
    FXLibrary next(file());
    start(next);
    EXPECT_EQ(next._db["fx"]["c3"]["main"]["speed"], 0.5);
}

// The text cannot be parsed, so the library starts out empty and the entries are then saved over
// the same path. The copy is the one place where the old content survives, and it must hold the
// same text.
TEST_F(StartupEntries, ABrokenLibraryIsKeptAsACopyBeforeTheEntriesAreWritten) {
    testing::write_text(file(), "{\"fx\": {broken");
    FXLibrary lib(file());
    start(lib);
    int copies = 0;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
        const std::string n = e.path().filename().string();
        // Searching backwards from position 0 can match only at the start of the name, so this is
        // a prefix test; what follows the prefix is left open.
        if (n.rfind("VX_FXLibrary.json.bak-", 0) == 0) {
            ++copies;
            EXPECT_EQ(testing::read_text(e.path()), "{\"fx\": {broken");
        }
    }
    // Ten entries are written after the failed load, yet they must not leave a copy each.
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(lib._db["fx"].size(), 10u);
}

// Builds the Asset Manager's list from all its sources and checks the rows, what each entry
// carries, the filters, and the way back from a row to its record. "Zed" and "zed" differ only in
// case so that lookups by name have two candidates.
TEST(AssetEntries, KindsOrderFiltersAndSelection) {
    const json db = {{"fx",
                      {{"1", {{"fx_id", "1"}, {"name", "Zed"}, {"audio_path", "a.wav"}}},
                       {"2", {{"fx_id", "2"}, {"name", ""}, {"starred", true}}},
                       {"3", {{"fx_id", "3"}, {"name", "EFFECTS: TEASE"}, {"meta", {{"source", "effects_preset"}}}}},
                       {"4", {{"fx_id", "4"}, {"name", "zed"}}}}}};
    // The blank name must give no row, and "Intro" has a value that is no object, so its entry
    // carries an empty one.
    const json anims = {{"outro", {{"events", json::object()}}}, {"Intro", "broken"}, {" ", json::object()}};
    const json keymaps = {{"Neo", {{"path", "/maps/Neo.json"}, {"controls", {{"P1_A", "255,0,0"}}}}}};
    const json ws = {{"button_maps", {{"Deck", {{"source", "profile"}, {"path", "/profiles/deck.json"}}},
                                      {"Other", json::object()}}}};
    // The sources are held as pointers, so the four documents above must outlive every call that
    // uses src.
    AssetSources src;
    src.fx_db = &db;
    src.animation_library = &anims;
    src.keymap_library = &keymaps;
    src.workstation_library = &ws;
    src.map_names = {"Deck", "neo", "Other"};
    // Echoes the name it was asked for, which lets the test see whose controls were requested.
    src.map_controls = [](const std::string& name) { return json{{"asked", name}}; };

    const AssetEntries all = _fx_assets_entries(src, "all", "");
    std::vector<std::string> rows;
    for (const auto& e : all.entries) rows.push_back(asset_row_text(e));
    // Effects keep the library's order after the starred one, so "Zed" and "zed" are not sorted
    // together. Animations are ordered by name ignoring case: "outro" was entered first but comes
    // after "Intro".
    EXPECT_EQ(rows, (std::vector<std::string>{"[FX] Unnamed", "[FX] Zed", "[FX] EFFECTS: TEASE", "[FX] zed",
                                              "[ANM] Intro", "[ANM] outro", "[MAP] Deck", "[MAP] neo", "[MAP] Other"}));
    EXPECT_EQ(all.fx_in_list_order.size(), 4u);
    EXPECT_EQ(all.fx_in_list_order[0], "2") << "starred first";
    EXPECT_EQ(all.entries[0]["fx_key"], "2") << "an effect names its record, which stays in the library";
    EXPECT_FALSE(all.entries[0].contains("fx"));
    EXPECT_EQ(all.entries[4]["animation"], json::object());
    EXPECT_EQ(all.entries[6]["source"], "profile");
    EXPECT_EQ(all.entries[6]["path"], "/profiles/deck.json");
    EXPECT_EQ(all.entries[7]["source"], "keymap") << "found ignoring case";
    EXPECT_EQ(all.entries[7]["path"], "/maps/Neo.json");
    // "Other" is in the workstation library but its entry is empty, so it falls back to the plain
    // map source.
    EXPECT_EQ(all.entries[8]["source"], "map");
    // The controls come from the callback, asked with the name as listed, and not from the ones
    // stored under "Neo" in the keymap library.
    EXPECT_EQ(all.entries[7]["controls"]["asked"], "neo");
    EXPECT_EQ(_fx_assets_item_key(all.entries[5]), "animation:outro");

    // Only "Zed" has a sound; animations and maps drop out under this filter.
    EXPECT_EQ(_fx_assets_entries(src, "audio", "").entries.size(), 1u);
    const auto presets = _fx_assets_entries(src, "presets", "").entries;
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0]["source"], "effects_preset");
    // The search ignores case: "TR" is found in both "Intro" and "outro".
    EXPECT_EQ(_fx_assets_entries(src, "animations", "TR").entries.size(), 2u);
    EXPECT_EQ(_fx_assets_entries(src, "button_maps", "").entries.size(), 3u);

    // The remembered key selects the last row of that name, else the first.
    const auto zed = _fx_assets_entries(src, "effects", "zed").entries;
    EXPECT_EQ(asset_row_to_select(zed, "effect:zed"), 1u);
    EXPECT_EQ(asset_row_to_select(zed, "effect:gone"), 0u);
    EXPECT_EQ(asset_row_to_select(json::array(), "effect:zed"), std::nullopt);
    // Rows map to records through the same order, search and filter.
    EXPECT_EQ(_fx_library_item_from_index(db, all.fx_in_list_order, "effects", "zed", 1), &db["fx"]["4"]);
    // The search leaves rows 0 and 1, so row 2 is past the end and gives no record.
    EXPECT_FALSE(_fx_library_item_from_index(db, all.fx_in_list_order, "effects", "zed", 2));
}

// Checks the pure conversions between editor, record and file. A save without an audio sequence
// puts the editor state under main; a save with one hands main to the sequence and moves the state
// to meta.
TEST(FxLibraryFiles, SaveImportAndAnimationForms) {
    SaveInputs in;
    in.name = "Mine";
    in.editor_state = {{"rate", 1.0}};
    in.audio_source_path = "/music/song.mp3";
    in.audio_wav_path = "/tmp/vx-8f3a.wav";
    in.fx_assignments = {{"P1_B", "Bass"}, {"P1_A", "Mid"}};
    const json flags = fx_save_record(in);
    EXPECT_EQ(flags["main"], json({{"fx_flags", json::object()}, {"speed", 1.0}, {"editor_state", in.editor_state}}));
    EXPECT_EQ(flags["meta"], json({{"source", "fx_flags"}}));
    EXPECT_EQ(flags["audio_path"], "song.mp3") << "the picked sound, not its temporary WAV";
    // The assigned keys keep the order in which they were entered, B before A.
    EXPECT_EQ(flags["applied_to"], json({"P1_B", "P1_A"}));
    in.audio_sequence = {{"entrance", {{"frames", json::array()}}}, {"main", {{"loop", true}}}, {"meta", {}}};
    const json seq = fx_save_record(in);
    EXPECT_EQ(seq["main"], json({{"loop", true}}));
    // The sequence has no exit part, so the record gets an empty object in its place.
    EXPECT_EQ(seq["exit"], json::object());
    EXPECT_EQ(seq["meta"]["source"], "audio_sequence");
    EXPECT_EQ(seq["meta"]["editor_state"], in.editor_state);

    EXPECT_FALSE(fx_import_record(json::array()));
    // A record without a name is refused, although its id is present.
    EXPECT_FALSE(fx_import_record({{"fx_id", "x"}}));
    const auto imported = fx_import_record({{"fx_id", "x"}, {"name", "N"}, {"starred", true}});
    // The id is blanked, so the import no longer claims to be record x. The star is kept, and the
    // missing applied_to and meta are filled with empty values.
    EXPECT_EQ(*imported, json({{"fx_id", ""}, {"name", "N"}, {"starred", true}, {"applied_to", json::array()},
                               {"meta", json::object()}}));

    // Three forms are read. A document with events is the animation itself and its trimmed name is
    // taken out of it; otherwise a single key is the name and its value the animation; anything
    // else gets the fallback name and no events.
    auto [n1, r1] = animation_from_file({{"events", {{"DEFAULT", json::array()}}}, {"name", " Intro "}}, "file");
    EXPECT_EQ(n1, "Intro");
    EXPECT_EQ(r1, json({{"events", {{"DEFAULT", json::array()}}}}));
    auto [n2, r2] = animation_from_file({{"Outro", {{"loop", 1}}}}, "file");
    EXPECT_EQ(n2, "Outro");
    // Other keys are kept and a missing events object is added, so callers can rely on it.
    EXPECT_EQ(r2, json({{"loop", 1}, {"events", json::object()}}));
    auto [n3, r3] = animation_from_file(json::array({1, 2}), "file");
    EXPECT_EQ(n3, "file");
    EXPECT_EQ(r3, json({{"events", json::object()}}));

    // Windows reserves these names in any case and also with an extension after them.
    for (const char* name : {"CON", "con.json", "Aux", "NUL.txt", "com1", "LPT9.json"})
        EXPECT_TRUE(is_reserved_device_name(name)) << name;
    // The whole stem has to match, and the port number has to be a single digit from 1 to 9.
    for (const char* name : {"CONSOLE.json", "COM0", "COM10", "LPT", "Boss Level 1.json"})
        EXPECT_FALSE(is_reserved_device_name(name)) << name;
}

// A record's sound is reduced to its base name before the lookup is asked, and the result must
// really lie in the folder that the lookup points to. The file beside the folder exists, so its
// refusal is not just a missing file.
TEST(FxLibraryFiles, ARecordsSoundIsOnlyItsBaseNameInsideTheAssetsFolder) {
    testing::TempDir dir;
    const fs::path assets = dir / "assets";
    fs::create_directories(assets);
    testing::write_text(assets / "x.mp3", "ID3");
    testing::write_text(dir / "outside.mp3", "ID3");
    fs::create_symlink(dir / "outside.mp3", assets / "link.mp3");
    std::vector<std::string> asked;
    // Joins whatever it is given, so a path that still had its folders would lead out of assets;
    // the recorded names show what was passed.
    auto lookup = [&](const std::string& name) {
        asked.push_back(name);
        return assets / name;
    };
    EXPECT_EQ(resolve_record_audio(lookup, "../x.mp3"), fs::canonical(assets / "x.mp3"));
    EXPECT_EQ(resolve_record_audio(lookup, "/etc/x.mp3"), fs::canonical(assets / "x.mp3"));
    // Backslashes count as separators too, even where the platform's own paths treat them as
    // ordinary characters.
    EXPECT_EQ(resolve_record_audio(lookup, "..\\..\\x.mp3"), fs::canonical(assets / "x.mp3"));
    EXPECT_FALSE(resolve_record_audio(lookup, "../outside.mp3"));
    EXPECT_FALSE(resolve_record_audio(lookup, "link.mp3")) << "a link leading out of the folder";
    EXPECT_FALSE(resolve_record_audio(lookup, ".."));
    EXPECT_FALSE(resolve_record_audio(lookup, ""));
    for (const auto& a : asked) EXPECT_EQ(a.find('/'), std::string::npos) << a;
}

}  // namespace
}  // namespace vx::app::fx
