// The self-test's clean-up: what this run made goes, what it replaced comes
// back, and whatever an earlier run left carrying the run's marker is swept
// from every store the self-test writes.
#include <set>
#include <system_error>

#include <QWidget>

#include "AppEvents.hpp"
#include "AppState.hpp"
#include "FXLibrary.hpp"
#include "TabHost.hpp"
#include "effects_services.hpp"
#include "game_library.hpp"
#include "fx_library_save.hpp"
#include "game_db_write.hpp"
#include "guarded.hpp"
#include "reference_libraries.hpp"
#include "save_queue.hpp"
#include "selftest_rules.hpp"
#include "selftest_steps.hpp"
#include "vx/file_lock.hpp"
#include "vx/file_text.hpp"
#include "vx/text.hpp"
#include "vx/user_path.hpp"

namespace fs = std::filesystem;

namespace vx::app::selftest {

// ---- step 8 ----
// Its writes go on the session's saves (never waiting for another program's
// lock here); what it removed is told once they are in.
json SmokeSteps::cleanup() {
    AppState& s = host_.model();
    json& c = runner_.context();
    const json made = c.value("made", json::object());
    const json prior = c.value("prior", json::object());
    const auto removed = std::make_shared<int>(0);
    const auto count = [removed] { ++*removed; };
    // What this clean-up writes itself, which the sweep leaves to it: the
    // memory takes those writes only once they are in.
    std::set<std::string> handled;
    std::error_code ec;

    host_.effects().stop_animation();
    Q_EMIT host_.events().animation_sequence_cancelled();

    // The FX record the run saved (the marked ones go with the sweep below).
    if (FXLibrary* fx = s.effects.fx_library_now()) {
        guarded("self-test clean-up: FX records", [&] {
            const std::string fx_id = c.value("created_fx_id", std::string());
            if (fx_id.empty()) return;
            handled.insert(fx_id);
            if (auto job = fx->delete_fx_write(fx_id)) write_fx_job(std::move(*job), count);
        });
    }

    // The game record, or the one it replaced.
    if (made.contains("game")) {
        const std::string key = made["game"].get<std::string>();
        handled.insert(game_key(key));
        const bool put_back =
            prior.contains("game") && game_key(prior["game"]["key"].get<std::string>()) == game_key(key);
        if (!_resolve_db_key(s.games.db(), key).empty()) {
            // An earlier record of the same key goes back in its place.
            if (put_back) ++*removed;
            else write_game(RecordChange{key, {}}, /*remove=*/true, count);
        }
        if (prior.contains("game")) {
            FieldChange whole;
            whole.value = prior["game"]["record"];
            write_game(RecordChange{prior["game"]["key"].get<std::string>(), {whole}});
        }
    }

    // The button-map file, or the text it replaced. The writer lock the
    // run's writes made beside the map goes too, so that the folder holds
    // what it held before the run.
    if (made.contains("keymap")) {
        const fs::path p = made["keymap"].get<std::string>();
        const bool drop_lock = !prior.value("keymap_lock", false);
        if (fs::remove(p, ec)) ++*removed;
        if (prior.contains("keymap_text")) {
            SaveJob put;
            put.file = p;
            put.what = "the button map put back at " + path_to_utf8(p);
            put.write = [p, text = prior["keymap_text"].get<std::string>()] {
                write_file_atomic(p, text);
                return std::string();
            };
            put.waiting = [this](const fs::path& held) { runner_.log(save_waiting_text(held)); };
            // A single file that cannot be put back does not stop the clean-up.
            put.done = [told = runner_.step_write(), p, drop_lock](const SaveOutcome& how) {
                std::error_code gone;
                if (drop_lock) fs::remove(write_lock_path(p), gone);
                told(how.saved ? std::nullopt
                               : std::optional("Failed to put back " + path_to_utf8(p) + ": " + how.error));
            };
            run_save(s.saves.get(), std::move(put));
        } else if (drop_lock) {
            fs::remove(write_lock_path(p), ec);
        }
    }

    // The two animations, or the ones they replaced.
    if (made.contains("animations")) {
        if (ReferenceLibraries* libs = host_.libraries()) {
            const json earlier = prior.value("animations", json::object());
            int gone = 0;
            for (const json& name : made["animations"]) {
                const std::string n = name.get<std::string>();
                gone += static_cast<int>(libs->animation_library.erase(n));
                if (earlier.contains(n)) libs->animation_library[n] = earlier[n];
            }
            write_animations(*libs, [removed, gone] { *removed += gone; });
        }
    }

    // What runs that ended before their clean-up left, whoever started them.
    sweep_marked_leftovers(removed, handled);

    // The converted sound and the run's own folder it was made in.
    if (c.contains("created_temp_files"))
        for (const json& f : c["created_temp_files"])
            if (f.is_string() && fs::remove(fs::path(f.get<std::string>()), ec)) ++*removed;
    if (const std::string dir = c.value("created_temp_dir", std::string()); !dir.empty()) fs::remove_all(dir, ec);

    // The deck as it was before the run, sent again.
    if (prior.contains("led_state") && prior["led_state"].is_object() && !prior["led_state"].empty()) {
        s.deck.led_state = prior["led_state"];
        Q_EMIT host_.events().led_state_changed();
        Q_EMIT host_.events().deck_frame_changed(nullptr);
        if (host_.is_connected()) host_.apply_settings_to_hardware();
    }

    // Nothing is left to clean up once the writes are handed on.
    c = json::object();
    return runner_.after_writes([this, removed]() -> json {
        if (ReferenceLibraries* libs = host_.libraries()) libs->_refresh_keymap_library();
        Q_EMIT host_.events().libraries_changed("dev_smoke");
        refresh_lists();
        return "cleanup removed=" + std::to_string(*removed);
    });
}

// Each store the run writes, rid of every record that carries a run's marker:
// those of runs killed or stopped before their clean-up. Records that only
// share a test name are the operator's and stay.
int SmokeSteps::sweep_marked_leftovers(const std::shared_ptr<int>& removed, const std::set<std::string>& handled) {
    AppState& s = host_.model();
    const auto count = [removed] { ++*removed; };
    int started = 0;
    std::error_code ec;

    if (FXLibrary* fx = s.effects.fx_library_now()) {
        guarded("self-test sweep: FX records", [&] {
            std::vector<std::string> ids;
            if (const auto records = fx->_db.find("fx"); records != fx->_db.end() && records->is_object())
                for (auto it = records->begin(); it != records->end(); ++it)
                    if (made_by_a_run(*it) && !handled.contains(it.key())) ids.push_back(it.key());
            for (const std::string& id : ids)
                if (auto job = fx->delete_fx_write(id)) {
                    write_fx_job(std::move(*job), count);
                    ++started;
                }
        });
    }

    // The marker is no field the lists keep, so each record is read whole
    // (as a copy: one asked for by reference would stay parsed).
    std::vector<std::string> games;
    const GameRecords& db = s.games.db();
    for (auto it = db.begin(); it != db.end(); ++it)
        if (made_by_a_run(db.value(it.key(), json())) && !handled.contains(game_key(it.key()))) games.push_back(it.key());
    for (const std::string& key : games) {
        write_game(RecordChange{key, {}}, /*remove=*/true, count);
        ++started;
    }

    std::vector<fs::path> maps;
    for (fs::directory_iterator it(s.paths.keymap_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (to_lower(p.extension().string()) != ".json" || !it->is_regular_file(ec)) continue;
        if (const auto text = read_file_text(p); text && made_by_a_run(parse_json_text(*text).value))
            maps.push_back(p);
    }
    for (const fs::path& p : maps) {
        if (fs::remove(p, ec)) {
            ++*removed;
            ++started;
        }
        fs::remove(write_lock_path(p), ec);
    }

    if (ReferenceLibraries* libs = host_.libraries()) {
        std::vector<std::string> names;
        for (auto it = libs->animation_library.begin(); it != libs->animation_library.end(); ++it)
            if (made_by_a_run(it.value())) names.push_back(it.key());
        int gone = 0;
        for (const std::string& n : names) gone += static_cast<int>(libs->animation_library.erase(n));
        started += gone;
        if (!names.empty()) write_animations(*libs, [removed, gone] { *removed += gone; });
    }
    return started;
}

}  // namespace vx::app::selftest
