// The utilities the self-test's steps share: the test sound among the
// assets, a button map's colours, the service link, and a profile event
// played on the deck as the dispatcher would play it.
#include <system_error>

#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "TabHost.hpp"
#include "asset_path.hpp"
#include "effects_services.hpp"
#include "event_bindings.hpp"
#include "game_library.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "selftest_steps.hpp"
#include "vx/text.hpp"

namespace fs = std::filesystem;

namespace vx::app::selftest {

// Tries four fixed spellings first, then scans the assets folder comparing trimmed, lower-cased
// names, so on a case-sensitive file system a file called "SMOKETEST.Mp3" is still found. Errors
// go to `ec` instead of throwing: a missing folder ends the scan and gives an empty path, which
// fx_editor() turns into a failed step.
fs::path SmokeSteps::find_audio_asset() const {
    std::error_code ec;
    for (const char* name : {"SmokeTest.mp3", "SmokeTest.MP3", "smoketest.mp3", "smoketest.MP3"}) {
        const fs::path p = asset_path(name);
        if (fs::is_regular_file(p, ec)) return p;
    }
    const fs::path dir = asset_path("SmokeTest.mp3").parent_path();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (to_lower(trim(it->path().filename().string())) == "smoketest.mp3" && it->is_regular_file(ec)) return it->path();
    }
    return {};
}

// A blank map name counts as CURRENT_DECK, which skips the library. A named map that is unknown or
// has no controls falls through to the game's own "controls", so the caller can get the game's
// colours under a map's name. An empty object means neither source had any.
json SmokeSteps::controls_for_button_map(const std::string& rom, const std::string& map_name) {
    std::string name = trim(map_name);
    if (name.empty()) name = CURRENT_DECK;
    if (name != CURRENT_DECK) {
        if (ReferenceLibraries* libs = host_.libraries()) {
            // Read again first, because the map may have been written to disk only moments ago by
            // an earlier step.
            libs->_refresh_keymap_library();
            json c = libs->_workstation_button_map_controls(name);
            if (c.is_object() && !c.empty()) return c;
        }
    }
    const GameRecords& db = host_.model().games.db();
    const std::string key = _resolve_db_key(db, rom);
    if (key.empty() || !db[key].is_object()) return json::object();
    const auto it = db[key].find("controls");
    return it != db[key].end() && it->is_object() ? *it : json::object();
}

// Makes at most one reconnect attempt and then asks the host again, so the answer is the state
// right after that attempt. A missing "lumora_port" setting is passed on as JSON null.
bool SmokeSteps::ensure_hw_connected() {
    if (host_.is_connected()) return true;
    AppState& s = host_.model();
    if (s.service.cab)
        guarded("self-test: service reconnect",
                [&] { s.service.cab->reconnect(s.settings.values.value("lumora_port", json())); });
    return host_.is_connected();
}

// Resolves the event to an animation and a button map, loads the map's colours on the deck, then
// plays the animation. After fx_editor(), GAME_START gives "SmokeTest_Start" on map "SmokeTest",
// and its one-entry sequence returns "GAME_START: SmokeTest_Start (SmokeTest) seq=1" when
// connected.
std::string SmokeSteps::trigger_profile_event(const std::string& rom, const std::string& event) {
    const std::string ev = to_upper(trim(event));
    if (ev.empty()) return "no_event";
    const GameRecords& db = host_.model().games.db();
    const std::string key = _resolve_db_key(db, rom);
    json profile = json::object();
    if (!key.empty() && db[key].is_object() && db[key].contains("profile") && db[key]["profile"].is_object())
        profile = db[key]["profile"];
    std::string anim, map = CURRENT_DECK;
    if (profile.contains("events") && profile["events"].is_object() && profile["events"].contains(ev)) {
        // An event entry is either an object with "animation" and "button_map", or a plain string
        // naming the animation, which leaves the map at CURRENT_DECK.
        const json& v = profile["events"][ev];
        if (v.is_object()) {
            anim = trim(v.value("animation", std::string()));
            const std::string m = v.value("button_map", std::string());
            if (!m.empty()) map = m;
        } else if (v.is_string()) {
            anim = v.get<std::string>();
        }
    }
    // The older-style single effect counts only when the event entry gave no animation, and only
    // for these two events.
    if (anim.empty() && ev == "GAME_START") anim = profile.value("fx_on_start", std::string());
    if (anim.empty() && ev == "GAME_QUIT") anim = profile.value("fx_on_end", std::string());
    const bool connected = ensure_hw_connected();
    const json controls = controls_for_button_map(rom, map);
    // The colours are loaded even without hardware or an animation; only an empty set leaves the
    // deck as it was.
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
            // The event's own name is tried before START or END, and the first non-empty array
            // wins.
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
        Q_EMIT host_.events().animation_sequence_requested(seq, ev);
        return ev + ": " + anim + " (" + map + ") seq=" + std::to_string(seq.size());
    }
    // No stored sequence was found, so the name itself is handed over to be previewed, as with a
    // bare effect name such as "TEASE".
    host_.effects().preview_animation(anim);
    return ev + ": " + anim + " (" + map + ")";
}

}  // namespace vx::app::selftest
