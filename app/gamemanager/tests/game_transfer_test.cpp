// SAVE MAP, EXPORT, IMPORT and the profile apply on a test host in a
// temporary root, with the real FX library file and the real database file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include "FXLibrary.hpp"
#include "TestHost.hpp"
#include "game_library.hpp"
#include "game_transfer.hpp"
#include "guarded.hpp"
#include "keymap_save.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "vx/app_paths.hpp"
#include "vx/keymap.hpp"
#include "vx/game_db.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

namespace fs = std::filesystem;
namespace vt = vx::testing;

// Keeps the names of previewed animations in call order, so a test compares the whole sequence
// with an expected list and a surplus or missing preview fails it.
class RecordingEffects : public NullEffectsServices {
public:
    std::vector<std::string> previews;
    void preview_animation(const std::string& anim) override { previews.push_back(anim); }
};

// The host the tests hand to the functions they exercise. It supplies the preview recorder and
// real reference libraries, and turns the hardware call into a count that tests compare after each
// step.
class TransferHost : public TestHost {
public:
    RecordingEffects fx;
    // The base class is complete before this member is built, so model() can already be called in
    // the initialiser.
    ReferenceLibraries libs{model()};
    std::vector<std::string> reference_refreshes;
    int hardware_applies = 0;

    TransferHost() {
        // Without a context object Qt runs the lambda directly in the emitting thread, so the
        // reason is stored by the time the emit returns and no event loop is needed.
        QObject::connect(&events(), &AppEvents::libraries_changed,
                         [this](const std::string& reason) { reference_refreshes.push_back(reason); });
    }
    EffectsServices& effects() override { return fx; }
    ReferenceLibraries* libraries() override { return &libs; }
    void apply_settings_to_hardware() override { ++hardware_applies; }
};

// A folder nobody can write into, also for a test running as root (whom
// permissions do not stop): the folder is moved aside and a plain file takes
// its place while this lives.
struct Unwritable {
    // Members initialise in declaration order: aside is built from dir, after d has been moved
    // from. Swapping the two would read dir before it exists.
    fs::path dir, aside;
    explicit Unwritable(fs::path d) : dir(std::move(d)), aside(dir.string() + ".aside") {
        // The folder has to leave first, since a plain file cannot be created under a name a
        // folder still holds. If there was no folder, nothing is moved and the destructor only
        // removes the file.
        if (fs::exists(dir)) fs::rename(dir, aside);
        vt::write_text(dir, "not a folder");
    }
    // The plain file is removed before the rename so that the name is free again. Checks placed
    // after the closing brace of the scope therefore see the original folder with its contents.
    ~Unwritable() {
        fs::remove(dir);
        if (fs::exists(aside)) fs::rename(aside, dir);
    }
};

// Each test gets its own fixture object, and with it a fresh root, host and failure list.
class Transfer : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is redirected before the host is created, so whatever the host reads of the app
        // root while it is built lies in the temporary folder.
        vx::override_app_root_for_tests(root_.path());
        fs::create_directories(root_ / "data" / "config");
        host_ = std::make_unique<TransferHost>();
        // SAVE MAP stops with an information box when the LED state is empty, so tests begin with
        // a filled one.
        model().deck.led_state = led::initial_led_state({});
        // The sink is shared by the whole process, so the one it replaces is kept for TearDown.
        // Only the context is recorded; the failure text is dropped.
        previous_sink_ = set_failure_sink([this](const std::string& context, const FailureText&) {
            failures_.push_back(context);
        });
    }
    void TearDown() override {
        // The installed lambda holds this fixture's address, and the fixture is deleted after the
        // test, so the previous sink must be back before then.
        set_failure_sink(previous_sink_);
        host_.reset();
    }
    // This and prompts() go through host_ on each call, so they reach the new host once a test has
    // replaced it. A reference kept across that replacement would dangle.
    AppState& model() { return host_->model(); }
    ScriptedDialogs& prompts() { return host_->prompts; }
    // Tests opt in to the library. Its path is tied to root_, so a test that moves to another root
    // has to build its own.
    void use_fx_library() {
        model().effects.fx_library = std::make_unique<FXLibrary>(root_ / "data" / "library" / "VX_FXLibrary.json");
    }
    // Lists pickers and text prompts as well as message boxes, in the order shown. A cancelled
    // picker thus leaves exactly one title, and an unexpected success box shows up as an extra
    // one.
    std::vector<std::string> titles_shown() const {
        std::vector<std::string> out;
        for (const auto& s : host_->prompts.shown) out.push_back(s.title);
        return out;
    }

    vt::TempDir root_;
    std::unique_ptr<TransferHost> host_;
    // The view IMPORT tells of its outcome while it is there.
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
    FailureSink previous_sink_;
    std::vector<std::string> failures_;
};

// ---------------------------------------------------------------- SAVE MAP

TEST_F(Transfer, SaveMapWritesTheSanitisedFileInTheWorkstationFolder) {
    led::load_controls_into_led_state(model().deck.led_state, {{"P1_A", "255,0,0|0,0,0|0,0,0|0,0,0"}});
    // One entry is used per save. The first is trimmed to "Neo Map #2!" for the stored name, and
    // the file name also loses "#" and "!", giving "Neo Map 2.json". In "!!!" nothing usable is
    // left, so the file becomes "ButtonMap.json" while the stored name stays "!!!".
    prompts().texts = {std::string("  Neo Map #2!  "), std::string("!!!")};
    save_keymap_from_vexilon(*host_);
    save_keymap_from_vexilon(*host_);

    const fs::path folder = model().paths.workstation_buttonmap_dir;
    const JsonLoad neo = _safe_load_json(folder / "Neo Map 2.json");
    ASSERT_TRUE(neo.ok);
    EXPECT_EQ(neo.value["name"], "Neo Map #2!");
    // The saved map holds an entry for every control in the LED state, not just for P1_A, which
    // was set above.
    EXPECT_EQ(neo.value["controls"].size(), model().deck.led_state.size());
    EXPECT_EQ(neo.value["controls"]["P1_A"], "255,0,0|0,0,0|0,0,0|0,0,0");
    // The time differs on each run, so only its type is checked.
    EXPECT_TRUE(neo.value["saved_at"].is_number_float());
    std::vector<std::string> keys;
    for (const auto& [k, v] : neo.value.items()) keys.push_back(k);
    // The order matters here: "name" stands before "controls", which a JSON type that sorts its
    // keys would reverse.
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "controls", "saved_at"}));
    // Parsing would hide the layout, so the raw text is compared: keymap files are indented by two
    // spaces.
    EXPECT_TRUE(vt::read_text(folder / "Neo Map 2.json").starts_with("{\n  \"name\": \"Neo Map #2!\",\n  \"controls\": {\n    \""));

    EXPECT_EQ(_safe_load_json(folder / "ButtonMap.json").value["name"], "!!!");
    EXPECT_EQ(prompts().shown.front(), (ScriptedDialogs::Shown{"text", "Save Key Mapping", "Keymap name:"}));
    EXPECT_EQ(prompts().shown[1],
              (ScriptedDialogs::Shown{"information", "Saved", "Keymap saved to:\n" + (folder / "Neo Map 2.json").string()}));
    EXPECT_EQ(host_->reference_refreshes, (std::vector<std::string>{"keymap_save", "keymap_save"}));
    // The library lists the map under its stored name, not under the shortened file name.
    EXPECT_TRUE(host_->libs.keymap_library.contains("Neo Map #2!"));
}

TEST_F(Transfer, SaveMapAsksBeforeReplacingAndNoKeepsTheBytes) {
    const fs::path file = model().paths.workstation_buttonmap_dir / "Neo Map 2.json";
    vt::write_text(file, "{\"name\": \"old\"}");
    prompts().texts = {std::string("Neo Map 2")};
    prompts().yes_no = {false};
    save_keymap_from_vexilon(*host_);
    EXPECT_EQ(vt::read_text(file), "{\"name\": \"old\"}");
    // No "Saved" title follows the refusal.
    EXPECT_EQ(titles_shown(), (std::vector<std::string>{"Save Key Mapping", "Overwrite Map"}));
    EXPECT_EQ(prompts().shown[1].text, "Map already exists:\n" + file.string() + "\n\nOverwrite it?");

    // A different name, yet it shortens to the same "Neo Map 2.json". The question therefore
    // depends on the file, and after a yes the file carries the new name.
    prompts().texts = {std::string("Neo Map 2!")};
    prompts().yes_no = {true};
    save_keymap_from_vexilon(*host_);
    EXPECT_EQ(_safe_load_json(file).value["name"], "Neo Map 2!");
}

TEST_F(Transfer, SaveMapWithoutStateNameOrWritableFolderShowsNoSuccess) {
    // Cancel and blanks end quietly.
    prompts().texts = {std::nullopt, std::string("   ")};
    save_keymap_from_vexilon(*host_);
    save_keymap_from_vexilon(*host_);
    EXPECT_EQ(titles_shown(), (std::vector<std::string>{"Save Key Mapping", "Save Key Mapping"}));

    // Without a workstation folder the keymaps folder takes the map; when
    // that cannot be written the failure goes to the error output only.
    model().paths.workstation_buttonmap_dir.clear();
    // The folder is made first so that there is a real one to move aside and put back.
    fs::create_directories(model().paths.keymap_dir);
    {
        Unwritable locked(model().paths.keymap_dir);
        prompts().shown.clear();
        prompts().texts = {std::string("Locked")};
        save_keymap_from_vexilon(*host_);
    }
    // Just the name prompt appears: neither a success box nor an error box follows the failed
    // write.
    EXPECT_EQ(titles_shown(), (std::vector<std::string>{"Save Key Mapping"}));
    EXPECT_EQ(failures_, (std::vector<std::string>{"SAVE MAP"}));
    EXPECT_FALSE(fs::exists(model().paths.keymap_dir / "Locked.json"));
    // Covers the cancelled, the blank and the failed save together: none of them may ask the
    // reference libraries to refresh.
    EXPECT_TRUE(host_->reference_refreshes.empty());

    model().deck.led_state = json::object();
    prompts().shown.clear();
    // With no controls the information box comes instead of the name prompt, so no scripted text
    // is needed.
    save_keymap_from_vexilon(*host_);
    EXPECT_EQ(prompts().shown,
              (std::vector<ScriptedDialogs::Shown>{{"information", "Keymap", "No control mapping available."}}));
}

// ---------------------------------------------------------------- EXPORT / IMPORT

TEST(GameImportCheck, KeysAndButtonMapNames) {
    // In each row exactly one of key and error is filled: a file is either accepted with its key
    // or refused with a message.
    struct Case {
        const char* file;
        const char* key;
        const char* error;
    };
    // " SF2 " is trimmed and lower-cased to "sf2", and the title "Pac-Man!" is reduced to
    // "pacman", but "Game Name" does not supply a key. Button maps may be plain names or empty,
    // and an event may be a bare string. Slashes, backslashes, a drive colon, ".." and non-strings
    // refuse the whole file, because a map name must not lead out of its folder.
    const Case cases[] = {
        {R"([1, 2])", "", "Invalid game file format."},
        {R"({"rom_key": " SF2 "})", "sf2", ""},
        {R"({"catalog": {"title": "Pac-Man!"}})", "pacman", ""},
        {R"({"rom_key": "", "catalog": {"Game Name": "Pac-Man"}})", "", "Missing rom_key/title in game file."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": "Neo Map 2"},
             "FE_START": {"button_map": "Current Deck"}, "DEFAULT": {"button_map": ""}, "GAME_QUIT": "RAINBOW"}}})",
         "a", ""},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": "../x"}}}})", "", "Invalid game file format."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": "maps/x"}}}})", "", "Invalid game file format."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": "..\\x"}}}})", "", "Invalid game file format."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": "C:x"}}}})", "", "Invalid game file format."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": ".."}}}})", "", "Invalid game file format."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": "/etc/x"}}}})", "", "Invalid game file format."},
        {R"({"rom_key": "a", "profile": {"events": {"GAME_START": {"button_map": 5}}}})", "", "Invalid game file format."},
    };
    for (const Case& c : cases) {
        const GameImportCheck check = check_game_import(json::parse(c.file));
        // The file text is printed on failure, since the line number is the same for each row.
        EXPECT_EQ(check.error, c.error) << c.file;
        EXPECT_EQ(check.key, c.key) << c.file;
    }
}

TEST(GameImportMerge, AFileWithOnlyItsKeyKeepsTheRecordsOwnValues) {
    const json record = {{"controls", {{"P1_A", "1,2,3"}}}, {"speed", 2.5}, {"fx_id", "keep"},
                         {"override_enabled", false}, {"metadata", {{"players", "2"}}}};
    // With no effect id passed in, the record's "keep" must survive.
    const json merged = merge_game_import(record, {{"rom_key", "x"}}, std::nullopt);
    // Sections absent from both sides appear as empty objects, and rom_key is not copied into the
    // record.
    EXPECT_EQ(merged, json({{"controls", {{"P1_A", "1,2,3"}}}, {"speed", 2.5}, {"fx_id", "keep"},
                            {"override_enabled", false}, {"metadata", {{"players", "2"}}},
                            {"modulation", json::object()}, {"profile", json::object()}, {"fx", json::object()}}));
}

TEST_F(Transfer, ExportThenImportIntoAnEmptyDatabaseCopiesTheGameAndItsEffectOnce) {
    use_fx_library();
    // The empty id makes the library assign one. The returned id is spliced into the record below,
    // which links the game to the effect.
    const std::string fx_id = model().effects.fx_library->save_fx(
        json{{"fx_id", ""}, {"name", "Shoryuken Glow"}, {"main", {{"speed", 1.5}}}});
    model().games.replace(json::parse(R"({"SF2": {
        "profile": {"controller_mode": "ARCADE_PANEL", "events": {"GAME_START": {"animation": "RAINBOW", "button_map": "Neo"}}},
        "controls": {"P1_A": "255,0,0|0,0,0|0,0,0|0,0,0"}, "modulation": {"P1_A": {"fx_mode": "PULSE"}},
        "fx": {"rainbow": true}, "speed": 1.25, "fx_id": ")" + fx_id + R"(",
        "override_enabled": false, "catalog_override": {"title": "SF II"}, "metadata": {"players": "2"}}})"));
    // Export looks up a catalogue row; "nobody", which has none, ends in "Catalog entry not
    // found."
    _upsert_catalog_row(model());
    // Taken by value, because the model it comes from is destroyed when the host is replaced
    // further down.
    const json exported_record = model().games.db()["SF2"];

    // Without the deck's list, and without a selection, nothing is written.
    game_export(*host_, false, std::nullopt);
    game_export(*host_, true, std::nullopt);
    game_export(*host_, true, std::string("nobody"));
    EXPECT_EQ(titles_shown(), (std::vector<std::string>{"Export Game", "Export Game", "Export Game"}));
    // The save picker also bears the title "Export Game", so only the texts prove that these were
    // refusals.
    EXPECT_EQ(prompts().shown[0].text, "Game list is not available.");
    EXPECT_EQ(prompts().shown[1].text, "Select a game to export.");
    EXPECT_EQ(prompts().shown[2].text, "Catalog entry not found.");

    prompts().shown.clear();
    // No extension is given on purpose: export adds it, so the file is found as "sf2-export.json".
    const fs::path out = root_ / "sf2-export";
    prompts().files = {out.string()};
    game_export(*host_, true, std::string("SF2"));
    const fs::path file = root_ / "sf2-export.json";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(prompts().shown,
              (std::vector<ScriptedDialogs::Shown>{{"save", "Export Game", "JSON (*.json)"},
                                                   {"information", "Exported", "Exported to:\n" + file.string()}}));
    const json doc = _safe_load_json(file).value;
    std::vector<std::string> keys;
    for (const auto& [k, v] : doc.items()) keys.push_back(k);
    // The record's metadata is missing from this list: it is not exported.
    EXPECT_EQ(keys, (std::vector<std::string>{"rom_key", "catalog", "profile", "controls", "modulation", "fx", "speed",
                                              "fx_id", "fx_name", "fx_effect", "override_enabled", "catalog_override"}));
    EXPECT_EQ(doc["rom_key"], "sf2");
    EXPECT_EQ(doc["catalog"]["Game Name"], "SF II");
    EXPECT_EQ(doc["fx_name"], "Shoryuken Glow");
    // The effect travels inside the file, not just its id, so a library that lacks it can recreate
    // it.
    EXPECT_EQ(doc["fx_effect"]["main"]["speed"], 1.5);
    EXPECT_TRUE(vt::read_text(file).starts_with("{\n  \"rom_key\": \"sf2\",\n  \"catalog\": {\n    \"ROM Key\""));

    // A second root: an empty database and an empty FX library.
    vt::TempDir other;
    // Same order as in SetUp: root, folder, host. The FX library is built by hand here because
    // use_fx_library() would open the one under root_, which already holds the effect, and the
    // import would then have nothing to create.
    vx::override_app_root_for_tests(other.path());
    fs::create_directories(other / "data" / "config");
    host_ = std::make_unique<TransferHost>();
    model().effects.fx_library = std::make_unique<FXLibrary>(other / "data" / "library" / "VX_FXLibrary.json");
    prompts().files = {file.string(), file.string()};
    int list_changes = 0;
    // Connected after the new host exists, since each host has its own events object.
    QObject::connect(&host_->events(), &AppEvents::game_list_changed, [&] { ++list_changes; });
    game_import(*host_, life_);
    game_import(*host_, life_);
    EXPECT_EQ(prompts().count("Imported"), 2u);
    EXPECT_EQ(prompts().shown[1], (ScriptedDialogs::Shown{"information", "Imported", "Imported 'sf2'."}));

    // Read back from disk, so the comparison covers what was saved and not merely the model in
    // memory. The key is now "sf2", although the exported record was stored as "SF2".
    const json db = load_game_db(model().paths.game_db_path);
    ASSERT_TRUE(db.contains("sf2"));
    const json& got = db["sf2"];
    // The fx_id is left out of this list because the import relinks it to the id given by the
    // second library.
    for (const char* key : {"profile", "controls", "modulation", "fx", "speed", "override_enabled"})
        EXPECT_EQ(got[key], exported_record[key]) << key;
    EXPECT_EQ(got["catalog_override"], exported_record["catalog_override"]);
    EXPECT_FALSE(got.contains("metadata"));
    // One new effect under a new id, linked; the second import found it by name.
    const json& effects = model().effects.fx_library->_db["fx"];
    ASSERT_EQ(effects.size(), 1u);
    const std::string new_id = effects.begin().key();
    EXPECT_NE(new_id, fx_id);
    EXPECT_EQ(got["fx_id"], new_id);
    EXPECT_EQ(effects[new_id]["name"], "Shoryuken Glow");
    EXPECT_EQ(effects[new_id]["main"]["speed"], 1.5);
    EXPECT_EQ(effects[new_id]["applied_to"], json::array());
    // The row once; the game lists heard of the new catalogue after each
    // import and refill themselves (no tab refreshes another's list).
    EXPECT_EQ(model().games.rows.rows().size(), 1u);
    EXPECT_EQ(model().games.rows.rows()[0].get("Game Name"), "SF II");
    EXPECT_EQ(list_changes, 2);
}

TEST_F(Transfer, ImportRefusesBadFilesAndWritesNothing) {
    use_fx_library();
    const fs::path bad = root_ / "bad.json";
    // Entry 0 is the file picker, so the outcome box is entry 1. If no box appeared, at() throws
    // and the test fails. The entry is returned as a copy because the next call clears the list.
    const auto import_text = [&](const std::string& text) {
        vt::write_text(bad, text);
        prompts().shown.clear();
        prompts().files = {bad.string()};
        game_import(*host_, life_);
        return prompts().shown.at(1);
    };
    EXPECT_EQ(import_text("[1]"), (ScriptedDialogs::Shown{"error", "Import Failed", "Invalid game file format."}));
    EXPECT_EQ(import_text(R"({"catalog": {"Game Name": "X"}})"),
              (ScriptedDialogs::Shown{"error", "Import Failed", "Missing rom_key/title in game file."}));
    // Names a new effect next to a forbidden button map. The whole file has to be checked before
    // the effect is created, which the empty library below confirms.
    EXPECT_EQ(import_text(R"({"rom_key": "x", "fx_name": "Evil",
                 "profile": {"events": {"GAME_START": {"animation": "RAINBOW", "button_map": "../x"}}}})"),
              (ScriptedDialogs::Shown{"error", "Import Failed", "Invalid game file format."}));
    const auto unreadable = import_text("{not json");
    EXPECT_EQ(unreadable.title, "Import Failed");
    // Only the beginning is compared, as the rest is the detail of the read error.
    EXPECT_TRUE(unreadable.text.starts_with("Could not read file:\n")) << unreadable.text;
    // Holds for all four refusals at once: none of them left a database file or an effect behind.
    EXPECT_FALSE(fs::exists(model().paths.game_db_path));
    EXPECT_TRUE(model().effects.fx_library->_db["fx"].empty());

    prompts().shown.clear();
    game_import(*host_, life_);  // cancelled picker
    EXPECT_EQ(titles_shown(), (std::vector<std::string>{"Import Game"}));
}

TEST_F(Transfer, ImportOverAnExistingKeyAndAFailingFxLibrary) {
    use_fx_library();
    model().games.replace({{"sf2", {{"controls", {{"P1_A", "old"}}}, {"vendor", "Capcom"}}}});
    const fs::path file = root_ / "game.json";
    // "Fresh" is not in the library yet, so this import has to write the library before it can
    // link the effect. The vendor is not in the file, so it must come from the record.
    vt::write_text(file, R"({"rom_key": "SF2", "controls": {"P1_A": "new"}, "fx_name": "Fresh", "fx_effect": {}})");

    // The library cannot be written: the import ends before the record changes.
    const fs::path library_dir = model().effects.fx_library->path().parent_path();
    fs::create_directories(library_dir);
    {
        Unwritable locked(library_dir);
        prompts().files = {file.string()};
        game_import(*host_, life_);
    }
    ASSERT_EQ(prompts().count("Import Failed"), 1u);
    EXPECT_TRUE(prompts().shown.back().text.starts_with("Could not write the FX library:\n")) << prompts().shown.back().text;
    EXPECT_TRUE(prompts().shown.back().text.ends_with("Nothing was imported; the game and the library are as they were."));
    EXPECT_EQ(model().games.db()["sf2"]["controls"]["P1_A"], "old");
    // replace() above changed only memory, so a database file here could only come from the failed
    // import.
    EXPECT_FALSE(fs::exists(model().paths.game_db_path));
    EXPECT_EQ(prompts().count("Imported"), 0u);

    // Upper-case "SF2" updates the lower-case record and keeps its vendor.
    prompts().files = {file.string()};
    // The same file goes through once the folder is back, so the failed attempt leaves nothing
    // that blocks a retry.
    game_import(*host_, life_);
    const json db = load_game_db(model().paths.game_db_path);
    EXPECT_EQ(db.size(), 1u);
    EXPECT_EQ(db["sf2"]["controls"]["P1_A"], "new");
    EXPECT_EQ(db["sf2"]["vendor"], "Capcom");
    // The database is indented by four spaces, unlike the two of exported games and keymaps.
    EXPECT_TRUE(vt::read_text(model().paths.game_db_path).starts_with("{\n    \"sf2\": {\n        \"controls\""));

    // A database folder that cannot be written: the error box, no "Imported".
    prompts().shown.clear();
    {
        Unwritable locked(model().paths.game_db_path.parent_path());
        prompts().files = {file.string()};
        game_import(*host_, life_);
    }
    EXPECT_EQ(titles_shown(), (std::vector<std::string>{"Import Game", "Error"}));
}

// ---------------------------------------------------------------- apply

TEST_F(Transfer, ApplyingAProfileLightsTheDeckPreviewsTheEventAndShowsTheKey) {
    use_fx_library();
    const std::string fx_id = model().effects.fx_library->save_fx(json{{"fx_id", ""}, {"name", "Glow"}});
    model().games.replace({{"SF2",
                              {{"controls", {{"P1_A", "0,255,0|0,0,0|0,0,0|0,0,0"}}},
                               {"modulation", {{"P1_A", {{"fx_mode", "PULSE"}}}}},
                               {"fx_id", fx_id},
                               {"profile", {{"fx_on_start", "RAINBOW"}, {"fx_on_end", "HYPER_STROBE"}}}}}});
    int status_changes = 0;
    QObject::connect(&host_->events(), &AppEvents::service_status_changed, [&] { ++status_changes; });

    // Blanks and case do not matter for the lookup: " sf2 " finds the record stored as "SF2", and
    // the status line below shows the stored spelling.
    const std::optional<std::string> fx_record = apply_game_profile(*host_, " sf2 ", "start");
    const json& p1a = model().deck.led_state["P1_A"];
    // The first of the four groups in "0,255,0|0,0,0|0,0,0|0,0,0" becomes the first colour, as
    // numbers.
    EXPECT_EQ(p1a["colors"][0], json::array({0, 255, 0}));
    EXPECT_EQ(p1a["fx_mode"], "PULSE");
    EXPECT_EQ(host_->hardware_applies, 1);
    EXPECT_EQ(host_->fx.previews, (std::vector<std::string>{"RAINBOW"}));
    EXPECT_EQ(fx_record.value_or(""), fx_id);
    EXPECT_EQ(model().effects.fx_lib_selected_id, fx_id);
    EXPECT_EQ(model().service.status_text, "Loaded profile: SF2");
    EXPECT_EQ(status_changes, 1);
    // A game naming an effect the library lacks leaves the selection as it was.
    model().games.put("gone", {{"fx_id", "no-such-effect"}});
    // No effect is returned, yet the profile is still applied, which counts towards the hardware
    // total checked below.
    EXPECT_FALSE(apply_game_profile(*host_, "gone", ""));
    EXPECT_EQ(model().effects.fx_lib_selected_id, fx_id);

    apply_game_profile(*host_, "SF2", "end");
    // An empty event applies the profile without a preview, so the list grows by the "end"
    // animation alone.
    apply_game_profile(*host_, "SF2", "");
    EXPECT_EQ(host_->fx.previews, (std::vector<std::string>{"RAINBOW", "HYPER_STROBE"}));

    // A key without record or colours: the loader's empty state, the key shown.
    apply_game_profile(*host_, "Nothing", "start");
    // With no stored spelling to show, the status uses the lower-cased key.
    EXPECT_EQ(model().service.status_text, "Loaded profile: nothing");
    // One for each call so far: " sf2 ", "gone", "SF2" at its end, "SF2" without an event, and
    // "Nothing".
    EXPECT_EQ(host_->hardware_applies, 5);
    // A key that is blank after trimming ends before the hardware step, so the count stays at
    // five.
    apply_game_profile(*host_, "  ", "start");
    EXPECT_EQ(host_->hardware_applies, 5);
}

}  // namespace
}  // namespace vx::app
