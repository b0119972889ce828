/*
 * Drives the running application through its own pages to make a test game, button map, FX and two
 * animations, bind them together and play the start and end events. init_context() fills the
 * runner's JSON context with the names to use and copies of what the run may overwrite; the steps
 * read names from it with ctx() and note what they make with mark(). Saves go through the write_
 * helpers, which report to the runner, and a step that needs their result goes on inside
 * after_writes(). A failed check throws from fail(). Order matters, since later steps look up what
 * earlier ones saved.
 */
#include "selftest_steps.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "AudioFXEngine.hpp"
#include "FXLibrary.hpp"
#include "ModernButton.hpp"
#include "TabHost.hpp"
#include "effects_services.hpp"
#include "event_bindings.hpp"
#include "external_game_files.hpp"
#include "fx_library_save.hpp"
#include "game_db_save.hpp"
#include "game_db_write.hpp"
#include "game_library.hpp"
#include "game_list_model.hpp"
#include "guarded.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "selftest_widgets.hpp"
#include "vx_theme.hpp"
#include "sound_import.hpp"
#include "sound_temp_files.hpp"
#include "vx/file_lock.hpp"
#include "vx/file_text.hpp"
#include "vx/text.hpp"

namespace fs = std::filesystem;

namespace vx::app::selftest {

namespace {

// The names are chosen so that is_test_value() accepts them: "Smoke Test" becomes "smoketest" and
// "SmokeTest_Start" becomes "smoketeststart". The title lower-cases to the ROM key, so one search
// text, "smoketest", suits both. A new name has to keep to this.
constexpr const char* kRom = "smoketest";
constexpr const char* kTitle = "SmokeTest";
constexpr const char* kKeymap = "SmokeTest";
constexpr const char* kFx = "Smoke Test";
constexpr const char* kStart = "SmokeTest_Start";
constexpr const char* kEnd = "SmokeTest_End";

std::string lower_trim(const std::string& s) { return to_lower(trim(s)); }

// Being noreturn, it lets the steps use a pointer or value straight after the check that calls it,
// with no else branch.
[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Redraws pending after a page change run; no key or mouse event is taken,
// so a stop cannot land in the middle of a step.
void let_redraws_run() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// The record's key in the database matching `rom` ignoring case; empty for none.
std::string db_key(const GameRecords& db, const std::string& rom) { return _resolve_db_key(db, rom); }

}  // namespace

// A key that is missing, not a string or holds an empty string gives the fallback, so a blank name
// never reaches a lookup. The result is a copy and does not follow later changes of the context.
std::string SmokeSteps::ctx(const char* key, const char* fallback) const {
    const json& c = runner_.context();
    const auto it = c.find(key);
    if (it != c.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    return fallback;
}

// Call it before the write it describes, so the context already names the item if the write or a
// later check fails.
void SmokeSteps::mark(const char* what, const json& value) { runner_.context()["made"][what] = value; }

// Queues one change, or a removal, of a game record. step_write() is called while the callback is
// being built, before the write starts, so the runner knows of the write before it can finish.
// `saved` runs only on success.
void SmokeSteps::write_game(RecordChange change, bool remove, std::function<void()> saved) {
    AppState& s = host_.model();
    GameDbWrite write;
    write.change = std::move(change);
    write.remove = remove;
    write.waiting = [this](const fs::path& held) { runner_.log(save_waiting_text(held)); };
    write.done = [told = runner_.step_write(), saved = std::move(saved)](GameCatalogue::ChangeResult result,
                                                                         bool waited) {
        // `saved` comes before `told`, so its effects are in place when the runner hears that the
        // write is over. An empty optional reports success, a text reports the failure.
        if (!result.error && saved) saved();
        told(result.error ? std::optional(db_write_failure(*result.error, waited)) : std::nullopt);
    };
    write_game_db(s.saves.get(), s.games, s.paths.game_db_path, std::move(write));
}

// Returns the record's id while the save itself may still be under way. The id is a local
// variable, so save_fx_write() has to fill it before returning and the job must not keep the
// pointer.
std::string SmokeSteps::write_fx(const json& record) {
    std::string id;
    write_fx_job(host_.model().effects.fx_library_now()->save_fx_write(record, &id), nullptr);
    return id;
}

// Works as write_game() does, but success is read from `how.saved` and the failure text is built
// from `how.error`.
void SmokeSteps::write_fx_job(FXLibrary::RecordWrite job, std::function<void()> saved) {
    write_fx_library(
        host_.model(), std::make_shared<const FXLibrary::RecordWrite>(std::move(job)),
        [this](const fs::path& held) { runner_.log(save_waiting_text(held)); },
        [told = runner_.step_write(), saved = std::move(saved)](const SaveOutcome& how) {
            if (how.saved && saved) saved();
            told(how.saved ? std::nullopt : std::optional("Failed to save FX: " + how.error));
        });
}

// Takes no record: the caller changes animation_library in memory first, and this asks for that
// library to be saved.
void SmokeSteps::write_animations(ReferenceLibraries& libs, std::function<void()> saved) {
    libs._save_animation_library(
        [told = runner_.step_write(), saved = std::move(saved)](const SaveOutcome& how) {
            if (how.saved && saved) saved();
            told(how.saved ? std::nullopt : std::optional("Failed to save the animation library: " + how.error));
        },
        [this](const fs::path& held) { runner_.log(save_waiting_text(held)); });
}

// Order matters: leftovers of a killed run are swept first, the fixed names are set next, and the
// copies under "prior" are taken last, before any step has changed anything.
json SmokeSteps::init_context() {
    AppState& s = host_.model();
    // A run that was killed never took its sound folder away: it goes now.
    remove_leftover_private_temp_dirs(SMOKE_TEMP_PREFIX);
    // Nor its records: they go before the copies below are taken, so no
    // copy of a run's own record is put back later.
    if (sweep_marked_leftovers(std::make_shared<int>(0)) > 0) {
        // Only needed when the sweep removed something, as the lists and the button map library
        // may still show it.
        if (ReferenceLibraries* libs = host_.libraries()) libs->_refresh_keymap_library();
        Q_EMIT host_.events().libraries_changed("dev_smoke");
        refresh_lists();
    }
    json c = json::object();
    c["rom_key"] = kRom;
    c["title"] = kTitle;
    c["keymap_name"] = kKeymap;
    c["keymap_path"] = (s.paths.keymap_dir / "SmokeTest.json").string();
    c["fx_name"] = kFx;
    c["start_anim_name"] = kStart;
    c["end_anim_name"] = kEnd;
    // Stays empty until fx_editor() has an id; ctx() treats the empty text as missing.
    c["created_fx_id"] = "";
    c["created_temp_files"] = json::array();
    c["made"] = json::object();
    // What the run may overwrite, put back by the clean-up.
    json prior = json::object();
    // The key is stored beside the record because the match ignores case: a record kept as
    // "SMOKETEST" has to go back under that spelling, not under kRom.
    const std::string key = db_key(s.games.db(), kRom);
    if (!key.empty() && !made_by_a_run(s.games.db()[key]))
        prior["game"] = {{"key", key}, {"record", clone(s.games.db()[key])}};
    // Kept as the file's text, not as parsed JSON, so its layout is preserved too. A missing file,
    // or one carrying a run's marker, leaves no "keymap_text" entry.
    if (const auto text = read_file_text(s.paths.keymap_dir / "SmokeTest.json"))
        if (!made_by_a_run(parse_json_text(*text).value)) prior["keymap_text"] = *text;
    {
        std::error_code ec;
        // Taken before step 1 writes the map, so a lock file that was already there can be told
        // from one that came with the run.
        prior["keymap_lock"] = fs::exists(write_lock_path(s.paths.keymap_dir / "SmokeTest.json"), ec);
    }
    if (ReferenceLibraries* libs = host_.libraries()) {
        // A name that is absent here had nothing of the operator's to put back. An animation
        // marked as a run's own is left out in the same way.
        json anims = json::object();
        for (const char* name : {kStart, kEnd})
            if (libs->animation_library.contains(name) && !made_by_a_run(libs->animation_library[name]))
                anims[name] = clone(libs->animation_library[name]);
        prior["animations"] = std::move(anims);
    }
    // A deep copy is needed because vexilon() paints over every entry of the live LED state.
    prior["led_state"] = clone(s.deck.led_state);
    c["prior"] = std::move(prior);
    return c;
}

// The order is a chain: step 1 makes the game and map, step 2 the FX and animations, step 3 binds
// them, step 4 plays them. The two hold steps do nothing but ask for a pause of 30000 ms, matching
// the 30.0 second duration that fx_editor() gives each animation. The lambdas capture `this`, so
// this object must outlive the list.
DevSmokeRunner::StepList SmokeSteps::steps() {
    return {
        {"Vexilon Tab", [this] { return vexilon(); }},
        {"FX Editor Tab", [this] { return fx_editor(); }},
        {"Game Manager Tab", [this] { return game_manager(); }},
        {"Emulator Tab (Load + Start)", [this] { return emulator(); }},
        {"Hold START Event", [] { return json{{"detail", "START event hold for 30s"}, {"delay_ms", 30000}}; }},
        {"Emulator Tab (Trigger End)", [this] { return emulator_end(); }},
        {"Hold END Event", [] { return json{{"detail", "END event hold for 30s"}, {"delay_ms", 30000}}; }},
        {"Cleanup SmokeTest Artifacts", [this] { return cleanup(); }},
        {"Return To Vexilon", [this] { return return_home(); }},
    };
}

void SmokeSteps::select_page(const std::string& tab_id) {
    host_.select_tab(tab_id);
    let_redraws_run();
}

// The game lists follow the catalogue themselves; the FX views are told to
// read their data again.
void SmokeSteps::refresh_lists() { announce_fx_data_changed(host_.events()); }

// ---- step 1 ----
json SmokeSteps::vexilon() {
    // Paints every button, reads the colours back as controls and saves them in the game record.
    // Once that save is through, the second half writes the same controls as a button map and
    // picks the game in the list.
    AppState& s = host_.model();
    const std::string rom = ctx("rom_key", kRom), title = ctx("title", kTitle), map = ctx("keymap_name", kKeymap);
    select_page("main");
    GameListView* list = named<GameListView>(host_.window(), "game_list");
    auto* search = named<QLineEdit>(host_.window(), "game_search");
    if (!list || list->filter().count() == 0) fail("Vexilon game list is empty");
    // The list filtered without loading its first match, which would change
    // the selection the run starts from.
    const auto filter = [&](const QString& text) {
        // With its signals blocked, the search box shows the text without running its own
        // handlers; the list is then filtered directly.
        if (search) {
            const QSignalBlocker quiet(search);
            search->setText(text);
        }
        list->set_search(text.toStdString());
    };
    const QString remembered = search ? search->text() : QString();
    // The row count for 'x' is only logged. The remembered text goes back before `games` is taken,
    // so that number counts the rows the operator had in view.
    filter("x");
    runner_.log("Vexilon filter 'x' -> " + std::to_string(list->filter().count()) + " rows");
    filter(remembered);
    const int games = list->filter().count();

    std::vector<std::string> keys;
    for (auto it = s.deck.led_state.begin(); it != s.deck.led_state.end(); ++it) keys.push_back(it.key());
    // The position in this order picks each button's colours, so sorting gives the same button the
    // same colours on every run with the same keys. It is text order: "10" comes before "2".
    std::sort(keys.begin(), keys.end());
    if (keys.empty()) fail("Vexilon LED state is unavailable");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto slots = color_slots_for_button(static_cast<int>(i));
        json& rec = s.deck.led_state[keys[i]];
        // An entry holding a string or number would throw at the first field assignment below, so
        // it is replaced by an empty object.
        if (!rec.is_object()) rec = json::object();
        // All four slots are written, and primary and secondary repeat slots 0 and 1 so the two
        // forms agree. The pulse and effect fields are reset as well, or an earlier effect would
        // remain beside the new colours.
        rec["colors"] = json::array({json(slots[0]), json(slots[1]), json(slots[2]), json(slots[3])});
        rec["primary"] = json(slots[0]);
        rec["secondary"] = json(slots[1]);
        rec["pulse"] = false;
        rec["fx_mode"] = nullptr;
        rec["phase"] = 0.0;
        rec["speed"] = 1.0;
        rec["fx"] = json::array({nullptr, nullptr, nullptr, nullptr});
    }
    // Sent once after the loop, so listeners see the finished deck and not a half-painted one.
    Q_EMIT host_.events().led_state_changed();
    Q_EMIT host_.events().deck_frame_changed(nullptr);
    // Collected from the painted state, not from the colour table, so the saved values have passed
    // through the real conversion. The game record and the button map both use this one object.
    const json controls = led::_collect_controls_from_led_state(s.deck.led_state);
    if (!controls.is_object() || controls.empty()) fail("Failed to capture vexilon controls");

    // The game record.
    const GameRecords& db = s.games.db();
    // An existing record is changed under its own spelling of the key; only when there is none
    // does the ROM name become a new key.
    std::string key = db_key(db, rom);
    if (key.empty()) key = rom;
    const std::tm local = local_tm(std::time(nullptr));
    const json::json_pointer root;
    RecordChange change{key, {}};
    // Adds one field to the change. With `only_if_absent`, as for the two profile settings below,
    // a value already in the record is kept.
    const auto set = [&](json::json_pointer path, json value, bool only_if_absent = false) {
        FieldChange f;
        f.path = std::move(path);
        f.value = std::move(value);
        f.only_if_absent = only_if_absent;
        change.fields.push_back(std::move(f));
    };
    set(root / "profile" / "controller_mode", "ARCADE_PANEL", true);
    set(root / "profile" / "lighting_policy", "AUTO", true);
    set(root / "controls", controls);
    set(root / "vendor", "Vexilon");
    set(root / "override_enabled", true);
    // tm_year counts from 1900, so 125 is stored as "2025".
    const std::pair<const char*, std::string> metadata[] = {
        {"title", title},
        {"year", std::to_string(1900 + local.tm_year)},
        {"manufacturer", "Vexilon"},
        {"players", "2"},
        {"genre", "Diagnostics / Smoke Test"},
        {"source", "dev_smoke"},
        {"description", "Automated Vexilon smoke-test profile with 4-slot multicolor button mapping."}};
    for (const auto& [field, value] : metadata) set(root / "metadata" / field, value);
    mark("game", game_key(key));
    write_game(std::move(change));

    // The rest finds the game in the lists once the catalogue has it.
    return runner_.after_writes([this, &s, rom, title, map, controls, games, list, search]() -> json {
        // Built again instead of captured: the lambda above holds references to locals of
        // vexilon(), which are gone when this part runs. For the same reason everything here is
        // captured by value except `s`, which refers to the host's model.
        const auto filter = [&](const QString& text) {
            if (search) {
                const QSignalBlocker quiet(search);
                search->setText(text);
            }
            list->set_search(text.toStdString());
        };
        // The button map.
        const fs::path keymap_path = ctx("keymap_path", (s.paths.keymap_dir / "SmokeTest.json").string().c_str());
        // An error in creating the folder is not looked at here; the write below then fails and
        // names the file.
        std::error_code ec;
        fs::create_directories(keymap_path.parent_path(), ec);
        const json keymap = {{"name", map},
                             {"controls", controls},
                             {"saved_at", static_cast<double>(std::time(nullptr))},
                             {"source", "dev_smoke"}};
        mark("keymap", keymap_path.string());
        try {
            // The run does not hold the window up for another program's save
            // of this map: the step fails instead, and says which file.
            const NoLockWait no_wait;
            write_json_file(keymap_path, keymap, 2);
        } catch (const std::exception&) {
            fail("Failed to write " + keymap_path.string());
        }

        // The library reads the new file before the views are told to refresh, so they do not
        // redraw from the old set of maps.
        if (ReferenceLibraries* libs = host_.libraries()) libs->_refresh_keymap_library();
        refresh_lists();

        // The remembered filter could hide the new game's row, so the list is widened before the
        // row is looked for.
        filter("");
        if (!select_list_row(list, title)) fail(title + " was not found in Vexilon game list");
        Q_EMIT list->picked();
        const auto* detail = named<QLabel>(host_.window(), "detail_profile_rom");
        std::string shown = detail ? detail->text().toStdString() : std::string();
        // The label may be missing or blank; the catalogue's selected ROM is then checked instead.
        // Both sides are trimmed and lower-cased before they are compared.
        if (shown.empty()) shown = s.games.selected_rom();
        if (lower_trim(shown) != lower_trim(rom)) fail("Vexilon did not resolve " + title + " ROM (got: " + shown + ")");
        // Looks at the first control only, which exists because empty controls have already failed
        // the step. A string with no '|' means the slots were reduced to a single colour.
        if (controls.begin()->is_string() && controls.begin()->get<std::string>().find('|') == std::string::npos)
            fail("SmokeTest controls were not saved as 4-slot multicolor values");
        return "games=" + std::to_string(games) + " rom=" + rom + " controls=" + std::to_string(controls.size()) +
               " keymap=" + map;
    });
}

// ---- step 2 ----
json SmokeSteps::fx_editor() {
    // Assigns the full band to every button, turns the test sound into a sequence, and saves it as
    // an FX and inside two animations. The game record is then pointed at all three, and the lists
    // refresh when the saves are through.
    AppState& s = host_.model();
    const std::string rom = ctx("rom_key", kRom), fx_name = ctx("fx_name", kFx);
    const std::string start_anim = ctx("start_anim_name", kStart), end_anim = ctx("end_anim_name", kEnd);
    const std::string map = ctx("keymap_name", kKeymap);
    select_page("fx_editor");
    announce_fx_data_changed(host_.events());

    // Every button on the full band, through the editor's ASSIGN where it
    // has its choosers.
    QWidget* editor = named<QWidget>(host_.window(), "fx_editor_window");
    auto* band = named<QComboBox>(editor, "assign_var");
    auto* group = named<QComboBox>(editor, "assign_group_var");
    auto* assign = named<ModernButton>(editor, "ASSIGN");
    const auto choose = [](QComboBox* box, const char* text) {
        // findText() gives -1 for a missing text. setCurrentIndex() does not emit activated(),
        // which Qt sends only for a user's choice, so it is emitted by hand for handlers that
        // listen to it.
        const int i = box->findText(text);
        if (i < 0) return false;
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
        return true;
    };
    // ASSIGN is clicked only when both choices were found. Otherwise the branch below writes "Full
    // Range" for each LED key directly, so the step also works without the editor's widgets.
    if (band && group && assign && choose(band, "Full Range") && choose(group, "All")) {
        click(assign);
    } else {
        if (!s.effects.fx_assignments.is_object()) s.effects.fx_assignments = json::object();
        for (auto it = s.deck.led_state.begin(); it != s.deck.led_state.end(); ++it)
            s.effects.fx_assignments[it.key()] = "Full Range";
    }

    const fs::path sound = find_audio_asset();
    if (sound.empty()) fail("SmokeTest.mp3 not found in assets folder");
    const AudioFXEngine* engine = s.effects.audio_engine.get();
    if (!engine) fail("AudioFXEngine not available for smoke test");
    SoundImport* import = host_.sound_import();
    // Without the import service the asset's own path goes to the analysis unchanged.
    std::string wav = sound.string();
    if (import) {
        // The converted sound goes in a folder of the run's own, which the
        // clean-up takes away with it.
        const fs::path dir = create_private_temp_dir(SMOKE_TEMP_PREFIX);
        // Noted before the conversion starts, so the folder is known to the context even if the
        // conversion throws.
        runner_.context()["created_temp_dir"] = dir.string();
        const auto [path, temp] = import->_prepare_audio_wav(sound.string(), dir);
        wav = path;
        if (!temp.empty()) runner_.context()["created_temp_files"].push_back(temp);
    }
    const json analysis = engine->analyze_wav(wav);
    const json trimmed = trim_analysis(analysis, 0.15, 0.85);
    // An analysis that is not an object trims to {}, which counts as 0 frames and fails below.
    // Keeping 0.15 to 0.85 of 1000 frames leaves about 700.
    const std::size_t frames = trimmed.contains("rms") && trimmed["rms"].is_array() ? trimmed["rms"].size() : 0;
    if (frames < 2) fail("SmokeTest trimmed audio range is too small");
    json seq = engine->build_sequence(trimmed);
    // "meta" has to be an object before the trim values go in; the percentages repeat the
    // fractions given to trim_analysis() and must change with them.
    if (!seq.contains("meta") || !seq["meta"].is_object()) seq["meta"] = json::object();
    seq["meta"]["trim_start_pct"] = 15.0;
    seq["meta"]["trim_end_pct"] = 85.0;
    seq["meta"]["trim_frames"] = frames;
    seq["meta"]["source"] = "dev_smoke";

    FXLibrary* library = s.effects.fx_library_now();
    if (!library) fail("FX library not available");
    FXEffect fx;
    fx.name = fx_name;
    fx.entrance = seq.value("entrance", json::object());
    fx.main = seq.value("main", json::object());
    fx.exit = seq.value("exit", json::object());
    // Only the file name is kept, so the record does not depend on where the assets are installed.
    fx.audio_path = sound.filename().string();
    std::vector<std::string> applied;
    for (auto it = s.effects.fx_assignments.begin(); it != s.effects.fx_assignments.end(); ++it)
        applied.push_back(it.key());
    std::sort(applied.begin(), applied.end());
    fx.applied_to = applied;
    // What the run set in the editor: the band of every button.
    fx.meta = json{{"source", "dev_smoke_audio"},
                   {"editor_state", {{"assignments", s.effects.fx_assignments.is_object() ? s.effects.fx_assignments
                                                                                          : json::object()}}}};
    // The id is needed at once, for the context and for the game's "fx_id" below, although the
    // save may not have ended.
    const std::string fx_id = write_fx(fx.to_dict());
    runner_.context()["created_fx_id"] = fx_id;

    ReferenceLibraries* libs = host_.libraries();
    if (libs) {
        // Each animation holds one event with one effect entry of 30 seconds. The key "GAME_START"
        // or "GAME_QUIT" is the name trigger_profile_event() looks up first.
        const auto anim = [&](const std::string& event, const char* effect, const char* role) {
            return json{{"name", event == "GAME_START" ? start_anim : end_anim},
                        {"events", {{event, json::array({{{"anim", effect}, {"duration", 30.0}}})}}},
                        {"audio_sequence", seq},
                        {"meta", {{"source", "dev_smoke_audio"}, {"audio_path", fx.audio_path}, {"role", role}}}};
        };
        // Both names are marked before the library in memory changes, and the library changes
        // before its save is asked for.
        mark("animations", json::array({start_anim, end_anim}));
        libs->animation_library[start_anim] = anim("GAME_START", "TEASE", "start");
        libs->animation_library[end_anim] = anim("GAME_QUIT", "PULSE_BLUE", "end");
        write_animations(*libs);
    }

    // Normally finds the record from step 1. If there is none, this write creates it, so it is
    // marked here as the run's own.
    std::string key = db_key(s.games.db(), rom);
    if (key.empty()) {
        key = rom;
        mark("game", key);
    }
    // The events entries carry animation and map together. fx_on_start and fx_on_end are what
    // trigger_profile_event() falls back on when an entry names no animation.
    const json::json_pointer profile = json::json_pointer() / "profile";
    RecordChange change{key, {}};
    for (auto [path, value] : {std::pair{profile / "fx_on_start", json("TEASE")},
                               std::pair{profile / "fx_on_end", json("PULSE_BLUE")},
                               std::pair{profile / "events" / "GAME_START", json{{"animation", start_anim}, {"button_map", map}}},
                               std::pair{profile / "events" / "GAME_QUIT", json{{"animation", end_anim}, {"button_map", map}}},
                               std::pair{json::json_pointer() / "fx_id", json(fx_id)}}) {
        FieldChange f;
        f.path = std::move(path);
        f.value = std::move(value);
        change.fields.push_back(std::move(f));
    }
    write_game(std::move(change));
    // Put together now, because the continuation runs after this function's locals are gone and
    // takes only this text with it.
    const std::string detail = "rom=" + rom + " fx='" + fx_name + "' start='" + start_anim + "' end='" + end_anim +
                               "' frames=" + std::to_string(frames);
    return runner_.after_writes([this, detail]() -> json {
        refresh_lists();
        return detail;
    });
}

// ---- step 3 ----
json SmokeSteps::game_manager() {
    // Finds the game in the manager's list by three attempts, each looser than the last, then
    // binds both events through the page's own controls.
    const std::string rom = ctx("rom_key", kRom), map = ctx("keymap_name", kKeymap);
    const std::string start_anim = ctx("start_anim_name", kStart), end_anim = ctx("end_anim_name", kEnd);
    select_page("gm");
    GameListView* list = named<GameListView>(host_.window(), "gm_list");
    if (!list || list->filter().count() == 0) fail("Game Manager list is empty");
    type_into(named<QLineEdit>(host_.window(), "gm_search"), "smoketest");
    bool found = false;
    {
        // By the row's game key first, then by a label holding the test name.
        if (const int row = list->filter().row_of_rom(rom); row >= 0) {
            list->select_row(row);
            found = true;
        }
        // The label is tried only when the key had no row, since || stops at the first success.
        found = found || select_list_row(list, rom);
        // Last attempt: the first row whose text contains "smoketest" in any case, so a label with
        // extra words around the name still matches.
        for (int i = 0; !found && i < list->filter().count(); ++i)
            if (lower_trim(list->filter().text(i).toStdString()).find("smoketest") != std::string::npos)
                found = select_list_row(list, list->filter().text(i).toStdString());
    }
    if (!found) fail("SmokeTest was not found in Game Manager list");
    Q_EMIT list->picked();
    // The Event Assignments box: its map, animation and event chosen among
    // the rows it shows, then its ASSIGN.
    QWidget* workspace = named<QWidget>(host_.window(), "gm_workspace");
    // The other lists and the button are looked up from the event list's parent, which keeps the
    // search inside this box.
    auto* events = named<QListWidget>(workspace, "event_list");
    auto* box = events ? events->parentWidget() : nullptr;
    auto* assign = named<ModernButton>(box, "gm_ASSIGN");
    // Map, animation and event must all be selected before the click, because ASSIGN works on the
    // current selections. One missing row gives false with no click.
    const auto bind = [&](const std::string& event, const std::string& animation) {
        if (!assign || !select_item(named<QListWidget>(box, "btn_map_list"), map) ||
            !select_item(named<QListWidget>(box, "anim_list"), animation) || !select_item(events, event))
            return false;
        click(assign);
        return true;
    };
    const bool a = bind("GAME_START", start_anim);
    // The end event is not tried when the start event could not be bound.
    const bool b = a && bind("GAME_QUIT", end_anim);
    if (!a || !b) fail("Failed to assign SmokeTest start/end events in Game Manager");
    return "gm_assign start=" + start_anim + " end=" + end_anim + " map=" + map;
}

// ---- step 4 and 6 ----
json SmokeSteps::emulator() {
    // Selects and loads the game as an operator would, checks that the page shows the right ROM,
    // and only then fires GAME_START. Missing hardware does not fail the step; it is reported as
    // "hw=not_connected".
    const std::string rom = ctx("rom_key", kRom);
    AppState& s = host_.model();
    select_page("vyra");
    const GameListView* list = named<GameListView>(host_.window(), "vyra_listbox");
    if (!list || list->filter().count() == 0) fail("Emulator list is empty");
    const int rows = list->filter().count();
    type_into(named<QLineEdit>(host_.window(), "vyra_search_var"), "smoketest");
    // Selected as any list selects a game: every list follows the
    // announcement, the EMULATOR list highlights the game and shows it.
    host_.select_game(rom, "selftest");
    // A negative row means nothing is selected and must be ruled out before entry() is asked for
    // it.
    const int picked = list->selected_row();
    if (picked < 0 || lower_trim(list->filter().entry(picked).rom) != lower_trim(rom))
        fail("SmokeTest was not found in Emulator list");
    click(named<ModernButton>(host_.window(), "vyra_load"));
    const bool connected = ensure_hw_connected();
    if (connected) {
        // The game's colours and modulation to the LED state and the hardware.
        const GameRecords& db = s.games.db();
        const std::string key = db_key(db, rom);
        // A missing record becomes an empty object, and so gives empty modulation, instead of a
        // lookup with an empty key.
        const json& record = key.empty() ? json::object() : db[key];
        const json modulation = record.is_object() && record.contains("modulation") && record["modulation"].is_object()
                                    ? record["modulation"]
                                    : json::object();
        _load_controls_into_vexilon_preview(host_, _effective_controls_for_rom(s, rom).first, true, modulation);
    }
    // The game line the EMULATOR shows: "ROM: <key> | ...".
    const auto* meta = named<QLabel>(host_.window(), "vyra_game_meta");
    std::string loaded = meta ? meta->text().toStdString() : std::string();
    // For "ROM: smoketest | ..." the separator is at 14, so 14 - 5 = 9 characters are taken from
    // position 5. With no separator the count is huge and substr() stops at the end of the text.
    // Without the prefix the result is empty and the check below fails.
    loaded = loaded.starts_with("ROM: ") ? trim(loaded.substr(5, loaded.find(" | ") - 5)) : std::string();
    if (lower_trim(loaded) != lower_trim(rom)) fail("Emulator loaded wrong ROM: " + loaded);
    const std::string start = trigger_profile_event(rom, "GAME_START");
    return "games=" + std::to_string(rows) + " rom=" + loaded +
           " hw=" + (connected ? "connected" : "not_connected") + " start=" + start;
}

json SmokeSteps::emulator_end() {
    // The start animation is stopped first, so the end animation does not begin on top of it.
    host_.effects().stop_animation();
    return "end=" + trigger_profile_event(ctx("rom_key", kRom), "GAME_QUIT");
}

// ---- step 9 and the controller step ----
json SmokeSteps::return_home() {
    // A plain text result carries no delay_ms, so the default pause applies.
    select_page("main");
    return "home";
}

json SmokeSteps::controller() {
    select_page("controller");
    if (auto* coin = named<QCheckBox>(host_.window(), "include_coin")) {
        // Two toggles run the box's handlers in both directions and leave it as the operator had
        // it.
        coin->toggle();
        coin->toggle();
    }
    const auto* summary = named<QWidget>(host_.window(), "controller_summary");
    // Read as a property, so any widget type with a "text" property will do. A missing widget or
    // property gives an empty string, which fails the step.
    const QString text = summary ? summary->property("text").toString() : QString();
    if (text.trimmed().isEmpty()) fail("Controller summary not available");
    return "summary=ok";
}

}  // namespace vx::app::selftest
