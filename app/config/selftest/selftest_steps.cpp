#include "selftest_steps.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <system_error>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalBlocker>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "AudioFXEngine.hpp"
#include "FXLibrary.hpp"
#include "TabHost.hpp"
#include "asset_path.hpp"
#include "effects_services.hpp"
#include "event_bindings.hpp"
#include "game_db_save.hpp"
#include "game_library.hpp"
#include "game_list_model.hpp"
#include "guarded.hpp"
#include "led_state.hpp"
#include "reference_libraries.hpp"
#include "seams.hpp"
#include "sound_import.hpp"
#include "vx/file_lock.hpp"
#include "vx/file_text.hpp"
#include "vx/text.hpp"

namespace fs = std::filesystem;

namespace vx::app::selftest {

namespace {

constexpr const char* kRom = "smoketest";
constexpr const char* kTitle = "SmokeTest";
constexpr const char* kKeymap = "SmokeTest";
constexpr const char* kFx = "Smoke Test";
constexpr const char* kStart = "SmokeTest_Start";
constexpr const char* kEnd = "SmokeTest_End";

std::string lower_trim(const std::string& s) { return to_lower(trim(s)); }
std::string upper_trim(const std::string& s) { return to_upper(trim(s)); }

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

// Redraws pending after a page change run; no key or mouse event is taken,
// so a stop cannot land in the middle of a step.
void let_redraws_run() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// Selects the first row whose text matches without running the list's own
// selection handler.
bool select_list_row(GameListView* list, const std::string& target) {
    if (!list) return false;
    const std::string want = lower_trim(target);
    for (int i = 0; i < list->filter().count(); ++i) {
        if (lower_trim(list->filter().text(i).toStdString()) != want) continue;
        list->select_row(i);
        return true;
    }
    return false;
}

json rgb_json(const Rgb& c) { return json::array({c[0], c[1], c[2]}); }

// The record's key in the database matching `rom` ignoring case; empty for none.
std::string db_key(const GameRecords& db, const std::string& rom) { return _resolve_db_key(db, rom); }

}  // namespace

std::string SmokeSteps::ctx(const char* key, const char* fallback) const {
    const json& c = runner_.context();
    const auto it = c.find(key);
    if (it != c.end() && it->is_string() && !it->get<std::string>().empty()) return it->get<std::string>();
    return fallback;
}

void SmokeSteps::mark(const char* what, const json& value) { runner_.context()["made"][what] = value; }

json SmokeSteps::init_context() {
    AppState& s = host_.model();
    // A run that was killed never took its sound folder away: it goes now.
    remove_leftover_private_temp_dirs(SMOKE_TEMP_PREFIX);
    // Nor its records: they go before the copies below are taken, so no
    // copy of a run's own record is put back later.
    if (sweep_marked_leftovers() > 0) {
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
    c["created_fx_id"] = "";
    c["created_temp_files"] = json::array();
    c["made"] = json::object();
    // What the run may overwrite, put back by the clean-up.
    json prior = json::object();
    const std::string key = db_key(s.games.db(), kRom);
    if (!key.empty() && !made_by_a_run(s.games.db()[key]))
        prior["game"] = {{"key", key}, {"record", clone(s.games.db()[key])}};
    if (const auto text = read_file_text(s.paths.keymap_dir / "SmokeTest.json"))
        if (!made_by_a_run(parse_json_text(*text).value)) prior["keymap_text"] = *text;
    {
        std::error_code ec;
        prior["keymap_lock"] = fs::exists(write_lock_path(s.paths.keymap_dir / "SmokeTest.json"), ec);
    }
    if (ReferenceLibraries* libs = host_.libraries()) {
        json anims = json::object();
        for (const char* name : {kStart, kEnd})
            if (libs->animation_library.contains(name) && !made_by_a_run(libs->animation_library[name]))
                anims[name] = clone(libs->animation_library[name]);
        prior["animations"] = std::move(anims);
    }
    prior["led_state"] = clone(s.deck.led_state);
    c["prior"] = std::move(prior);
    return c;
}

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
    AppState& s = host_.model();
    const std::string rom = ctx("rom_key", kRom), title = ctx("title", kTitle), map = ctx("keymap_name", kKeymap);
    select_page("main");
    GameListView* list = host_.deck().game_listbox();
    if (!list || list->filter().count() == 0) fail("Vexilon game list is empty");
    const std::string remembered = host_.deck().game_search_text();
    host_.deck().set_game_search("x");
    runner_.log("Vexilon filter 'x' -> " + std::to_string(list->filter().count()) + " rows");
    host_.deck().set_game_search(remembered);
    const int games = list->filter().count();

    std::vector<std::string> keys;
    for (auto it = s.deck.led_state.begin(); it != s.deck.led_state.end(); ++it) keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    if (keys.empty()) fail("Vexilon LED state is unavailable");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto slots = color_slots_for_button(static_cast<int>(i));
        json& rec = s.deck.led_state[keys[i]];
        if (!rec.is_object()) rec = json::object();
        rec["colors"] = json::array({rgb_json(slots[0]), rgb_json(slots[1]), rgb_json(slots[2]), rgb_json(slots[3])});
        rec["primary"] = rgb_json(slots[0]);
        rec["secondary"] = rgb_json(slots[1]);
        rec["pulse"] = false;
        rec["fx_mode"] = nullptr;
        rec["phase"] = 0.0;
        rec["speed"] = 1.0;
        rec["fx"] = json::array({nullptr, nullptr, nullptr, nullptr});
    }
    Q_EMIT host_.events().led_state_changed();
    Q_EMIT host_.events().deck_frame_changed(nullptr);
    const json controls = led::_collect_controls_from_led_state(s.deck.led_state);
    if (!controls.is_object() || controls.empty()) fail("Failed to capture vexilon controls");

    // The game record.
    const GameRecords& db = s.games.db();
    std::string key = db_key(db, rom);
    if (key.empty()) key = rom;
    const std::tm local = local_tm(std::time(nullptr));
    const json::json_pointer root;
    RecordChange change{key, {}};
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
    reported_db_write(host_, s.games.change(change, s.paths.game_db_path).error);

    // The button map.
    const fs::path keymap_path = ctx("keymap_path", (s.paths.keymap_dir / "SmokeTest.json").string().c_str());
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

    if (ReferenceLibraries* libs = host_.libraries()) libs->_refresh_keymap_library();
    refresh_lists();

    host_.deck().set_game_search("");
    list = host_.deck().game_listbox();
    if (!list || !select_list_row(list, title)) fail(title + " was not found in Vexilon game list");
    host_.deck()._on_game_select();
    std::string shown = host_.deck().game_detail("profile_rom");
    if (shown.empty()) shown = s.games.selected_rom();
    if (lower_trim(shown) != lower_trim(rom)) fail("Vexilon did not resolve " + title + " ROM (got: " + shown + ")");
    if (controls.begin()->is_string() && controls.begin()->get<std::string>().find('|') == std::string::npos)
        fail("SmokeTest controls were not saved as 4-slot multicolor values");
    return "games=" + std::to_string(games) + " rom=" + rom + " controls=" + std::to_string(controls.size()) +
           " keymap=" + map;
}

// ---- utilities ----
fs::path SmokeSteps::find_audio_asset() const {
    std::error_code ec;
    for (const char* name : {"SmokeTest.mp3", "SmokeTest.MP3", "smoketest.mp3", "smoketest.MP3"}) {
        const fs::path p = asset_path(name);
        if (fs::is_regular_file(p, ec)) return p;
    }
    const fs::path dir = asset_path("SmokeTest.mp3").parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (lower_trim(it->path().filename().string()) == "smoketest.mp3" && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

json SmokeSteps::controls_for_button_map(const std::string& rom, const std::string& map_name) {
    std::string name = trim(map_name);
    if (name.empty()) name = CURRENT_DECK;
    if (name != CURRENT_DECK) {
        if (ReferenceLibraries* libs = host_.libraries()) {
            libs->_refresh_keymap_library();
            json c = libs->_workstation_button_map_controls(name);
            if (c.is_object() && !c.empty()) return c;
        }
    }
    const GameRecords& db = host_.model().games.db();
    const std::string key = db_key(db, rom);
    if (key.empty() || !db[key].is_object()) return json::object();
    const auto it = db[key].find("controls");
    return it != db[key].end() && it->is_object() ? *it : json::object();
}

bool SmokeSteps::ensure_hw_connected() {
    if (host_.is_connected()) return true;
    AppState& s = host_.model();
    if (s.service.cab)
        guarded("self-test: service reconnect",
                [&] { s.service.cab->reconnect(s.settings.values.value("lumora_port", json())); });
    return host_.is_connected();
}

std::string SmokeSteps::trigger_profile_event(const std::string& rom, const std::string& event) {
    const std::string ev = upper_trim(event);
    if (ev.empty()) return "no_event";
    const GameRecords& db = host_.model().games.db();
    const std::string key = db_key(db, rom);
    json profile = json::object();
    if (!key.empty() && db[key].is_object() && db[key].contains("profile") && db[key]["profile"].is_object())
        profile = db[key]["profile"];
    std::string anim, map = CURRENT_DECK;
    if (profile.contains("events") && profile["events"].is_object() && profile["events"].contains(ev)) {
        const json& v = profile["events"][ev];
        if (v.is_object()) {
            anim = trim(v.value("animation", std::string()));
            const std::string m = v.value("button_map", std::string());
            if (!m.empty()) map = m;
        } else if (v.is_string()) {
            anim = v.get<std::string>();
        }
    }
    if (anim.empty() && ev == "GAME_START") anim = profile.value("fx_on_start", std::string());
    if (anim.empty() && ev == "GAME_QUIT") anim = profile.value("fx_on_end", std::string());
    const bool connected = ensure_hw_connected();
    const json controls = controls_for_button_map(rom, map);
    if (controls.is_object() && !controls.empty()) {
        _load_controls_into_vexilon_preview(host_, controls, connected);
        Q_EMIT host_.events().deck_frame_changed(nullptr);
    }
    if (anim.empty()) return ev + ": no_animation (" + map + ")" + (connected ? "" : " [not connected]");
    json seq = json::array();
    if (ReferenceLibraries* libs = host_.libraries()) {
        const json& lib = libs->animation_library;
        if (lib.contains(anim) && lib[anim].is_object() && lib[anim].contains("events") &&
            lib[anim]["events"].is_object()) {
            const json& events = lib[anim]["events"];
            std::vector<std::string> names{ev};
            if (ev == "GAME_START") names.push_back("START");
            if (ev == "GAME_QUIT") names.push_back("END");
            for (const std::string& n : names)
                if (events.contains(n) && events[n].is_array() && !events[n].empty()) {
                    seq = events[n];
                    break;
                }
        }
    }
    if (!connected) {
        runner_.log("Event " + ev + " skipped live animation (not connected): " + anim);
        return ev + ": " + anim + " (" + map + ") [not connected]";
    }
    if (!seq.empty()) {
        host_.vyra()._vyra_start_animation_sequence(seq, ev);
        return ev + ": " + anim + " (" + map + ") seq=" + std::to_string(seq.size());
    }
    host_.effects().preview_animation(anim);
    return ev + ": " + anim + " (" + map + ")";
}

// ---- step 2 ----
json SmokeSteps::fx_editor() {
    AppState& s = host_.model();
    const std::string rom = ctx("rom_key", kRom), fx_name = ctx("fx_name", kFx);
    const std::string start_anim = ctx("start_anim_name", kStart), end_anim = ctx("end_anim_name", kEnd);
    const std::string map = ctx("keymap_name", kKeymap);
    select_page("fx_editor");
    announce_fx_data_changed(host_.events());

    // Every button on the full band, through the editor's ASSIGN where it
    // has its choosers.
    if (!host_.fx_editor()._fx_editor_assign_band("Full Range", "All")) {
        if (!s.effects.fx_assignments.is_object()) s.effects.fx_assignments = json::object();
        for (auto it = s.deck.led_state.begin(); it != s.deck.led_state.end(); ++it)
            s.effects.fx_assignments[it.key()] = "Full Range";
    }

    const fs::path sound = find_audio_asset();
    if (sound.empty()) fail("SmokeTest.mp3 not found in assets folder");
    const AudioFXEngine* engine = s.effects.audio_engine.get();
    if (!engine) fail("AudioFXEngine not available for smoke test");
    SoundImport* import = host_.sound_import();
    std::string wav = sound.string();
    if (import) {
        // The converted sound goes in a folder of the run's own, which the
        // clean-up takes away with it.
        const fs::path dir = create_private_temp_dir(SMOKE_TEMP_PREFIX);
        runner_.context()["created_temp_dir"] = dir.string();
        const auto [path, temp] = import->_prepare_audio_wav(sound.string(), dir);
        wav = path;
        if (!temp.empty()) runner_.context()["created_temp_files"].push_back(temp);
    }
    const json analysis = engine->analyze_wav(wav);
    const json trimmed = trim_analysis(analysis, 0.15, 0.85);
    const std::size_t frames = trimmed.contains("rms") && trimmed["rms"].is_array() ? trimmed["rms"].size() : 0;
    if (frames < 2) fail("SmokeTest trimmed audio range is too small");
    json seq = engine->build_sequence(trimmed);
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
    fx.audio_path = sound.filename().string();
    std::vector<std::string> applied;
    for (auto it = s.effects.fx_assignments.begin(); it != s.effects.fx_assignments.end(); ++it)
        applied.push_back(it.key());
    std::sort(applied.begin(), applied.end());
    fx.applied_to = applied;
    fx.meta = json{{"source", "dev_smoke_audio"}, {"editor_state", host_.fx_editor()._fx_editor_collect_state()}};
    const std::string fx_id = library->save_fx(fx);
    runner_.context()["created_fx_id"] = fx_id;

    ReferenceLibraries* libs = host_.libraries();
    if (libs) {
        const auto anim = [&](const std::string& event, const char* effect, const char* role) {
            return json{{"name", event == "GAME_START" ? start_anim : end_anim},
                        {"events", {{event, json::array({{{"anim", effect}, {"duration", 30.0}}})}}},
                        {"audio_sequence", seq},
                        {"meta", {{"source", "dev_smoke_audio"}, {"audio_path", fx.audio_path}, {"role", role}}}};
        };
        mark("animations", json::array({start_anim, end_anim}));
        libs->animation_library[start_anim] = anim("GAME_START", "TEASE", "start");
        libs->animation_library[end_anim] = anim("GAME_QUIT", "PULSE_BLUE", "end");
        libs->_save_animation_library();
    }

    std::string key = db_key(s.games.db(), rom);
    if (key.empty()) {
        key = rom;
        mark("game", key);
    }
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
    reported_db_write(host_, s.games.change(change, s.paths.game_db_path).error);
    refresh_lists();
    return "rom=" + rom + " fx='" + fx_name + "' start='" + start_anim + "' end='" + end_anim +
           "' frames=" + std::to_string(frames);
}

// ---- step 3 ----
json SmokeSteps::game_manager() {
    const std::string rom = ctx("rom_key", kRom), map = ctx("keymap_name", kKeymap);
    const std::string start_anim = ctx("start_anim_name", kStart), end_anim = ctx("end_anim_name", kEnd);
    select_page("gm");
    GameManagerServices& gm = host_.gm();
    GameListView* list = gm.gm_listbox();
    if (!list || list->filter().count() == 0) fail("Game Manager list is empty");
    gm.set_gm_search("smoketest");
    list = gm.gm_listbox();
    bool found = false;
    if (list) {
        // By the row's game key first, then by a label holding the test name.
        if (const int row = list->filter().row_of_rom(rom); row >= 0) {
            list->select_row(row);
            found = true;
        }
        found = found || select_list_row(list, rom);
        for (int i = 0; !found && i < list->filter().count(); ++i)
            if (lower_trim(list->filter().text(i).toStdString()).find("smoketest") != std::string::npos)
                found = select_list_row(list, list->filter().text(i).toStdString());
    }
    if (!found) fail("SmokeTest was not found in Game Manager list");
    gm._on_gm_select();
    const bool a = gm._gm_assign_event_by_names("GAME_START", start_anim, map);
    const bool b = a && gm._gm_assign_event_by_names("GAME_QUIT", end_anim, map);
    if (!a || !b) fail("Failed to assign SmokeTest start/end events in Game Manager");
    return "gm_assign start=" + start_anim + " end=" + end_anim + " map=" + map;
}

// ---- step 4 and 6 ----
json SmokeSteps::emulator() {
    const std::string rom = ctx("rom_key", kRom);
    select_page("vyra");
    EmulatorServices& vyra = host_.vyra();
    const GameListView* list = vyra.vyra_listbox();
    if (!list || list->filter().count() == 0) fail("Emulator list is empty");
    const int rows = list->filter().count();
    vyra.set_vyra_search("smoketest");
    // Selected as any list selects a game: every list follows the
    // announcement, the EMULATOR list highlights the game and runs its handler.
    host_.select_game(rom, "selftest");
    list = vyra.vyra_listbox();
    const int picked = list ? list->selected_row() : -1;
    if (picked < 0 || lower_trim(list->filter().entry(picked).rom) != lower_trim(rom))
        fail("SmokeTest was not found in Emulator list");
    vyra._vyra_load_selected();
    const bool connected = ensure_hw_connected();
    if (connected) vyra._vyra_apply_to_control_deck(rom);
    const std::string loaded = vyra.vyra_last_rom();
    if (lower_trim(loaded) != lower_trim(rom)) fail("Emulator loaded wrong ROM: " + loaded);
    const std::string start = trigger_profile_event(rom, "GAME_START");
    return "games=" + std::to_string(rows) + " rom=" + loaded +
           " hw=" + (connected ? "connected" : "not_connected") + " start=" + start;
}

json SmokeSteps::emulator_end() {
    host_.effects().stop_animation();
    return "end=" + trigger_profile_event(ctx("rom_key", kRom), "GAME_QUIT");
}

// ---- step 9 and the controller step ----
json SmokeSteps::return_home() {
    select_page("main");
    return "home";
}

json SmokeSteps::controller() {
    select_page("controller");
    ConfigServices& config = host_.controller();
    if (const std::optional<json> vars = config.controller_vars(); vars && vars->contains("include_coin")) {
        const json was = (*vars)["include_coin"];
        const bool on = was.is_boolean() ? was.get<bool>() : (was.is_number() && was.get<double>() != 0);
        config.set_controller_var("include_coin", !on);
        config.set_controller_var("include_coin", was);
    }
    if (config.controller_summary().empty()) fail("Controller summary not available");
    return "summary=ok";
}

}  // namespace vx::app::selftest
