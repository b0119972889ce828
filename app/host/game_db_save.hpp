#pragma once
// The writes of the shared game database that every tab uses, none of which
// waits for another program's writer lock on the GUI thread: SAVE DB of the
// whole database, and a view's operation on one record. The memory keeps a
// change that was not written, so the next save writes it again; no
// success message follows a file that was not written.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "game_db_write.hpp"
#include "save_queue.hpp"
#include "vx/file_lock.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

// SAVE DB: the whole database, written at once while nobody holds its
// lock (the lock is only tried there, never waited for). While another
// program holds it, "Saving" names the file, the save queue's worker waits
// for the lock to be free and the write is tried again then, until the lock
// bound has passed; "Saved" or the "Error" box ends it. Behind a record
// write under way it goes after it. True when it wrote before it returned.
inline bool save_game_db_now(TabHost& host, std::weak_ptr<const int> life, bool waited,
                             std::chrono::steady_clock::time_point until) {
    AppState& state = host.model();
    const std::filesystem::path path = state.paths.game_db_path;
    const std::string what = "the whole game database (SAVE DB) to " + path_to_utf8(path);
    if (state.games.writing()) {
        state.games.defer(what,
                          [&host, life, waited, until] { save_game_db_now(host, life, waited, until); });
        return false;
    }
    std::optional<std::string> error;
    std::optional<std::filesystem::path> busy;
    {
        // Without the session's saves (a tab tested alone) it waits here, as
        // run_save does.
        std::optional<NoLockWait> no_wait;
        if (state.saves) no_wait.emplace();
        error = state.games.save(path);
        if (no_wait) busy = no_wait->busy();
    }
    const auto tell = [&host, life](const std::function<void(Dialogs&)>& say) {
        if (!life.expired()) say(host.dialogs());
    };
    if (!busy || std::chrono::steady_clock::now() >= until) {
        if (error) tell([&](Dialogs& d) { d.error("Error", db_write_failure(*error, waited)); });
        else if (waited) tell([&](Dialogs& d) { d.information("Saved", "Game database saved to " + path_to_utf8(path) + "."); });
        return !error;
    }
    if (!waited) tell([&](Dialogs& d) { d.information("Saving", save_waiting_text(*busy)); });
    SaveJob wait;
    wait.file = *busy;
    wait.large = true;
    wait.what = what;
    wait.write = [lock_of = *busy] {
        const FileWriteLock free(lock_of);
        return std::string();
    };
    wait.done = [&host, life, until](const SaveOutcome& how) {
        if (!how.saved) {
            if (!life.expired()) host.dialogs().error("Error", db_write_failure(how.error, true));
            return;
        }
        save_game_db_now(host, life, true, until);
    };
    state.saves->run(std::move(wait));
    return false;
}

inline bool _save_game_db(TabHost& host, std::weak_ptr<const int> life) {
    return save_game_db_now(host, std::move(life), false, std::chrono::steady_clock::now() + file_lock_wait());
}
// For a caller that is the host's own (it lives as long as the host).
inline bool _save_game_db(TabHost& host) {
    static const auto always = std::make_shared<const int>(0);
    return _save_game_db(host, always);
}

// A catalogue operation of a view (`life`: while it is there), told as every
// view tells it: "Saving", naming the file, while another program holds it,
// and the "Error" box when it was not written, saying then that the change is
// kept. `written` hears an operation that went, or that met fields another
// writer changed (its conflicts, asked of by the caller).
inline void write_game_change(TabHost& host, std::weak_ptr<const int> life, RecordChange change, bool remove,
                              std::function<void(GameCatalogue::ChangeResult&)> written) {
    AppState& state = host.model();
    GameDbWrite write;
    write.change = std::move(change);
    write.remove = remove;
    write.waiting = [&host, life](const std::filesystem::path& held) {
        if (!life.expired()) host.dialogs().information("Saving", save_waiting_text(held));
    };
    write.done = [&host, life, written = std::move(written)](GameCatalogue::ChangeResult result, bool waited) {
        if (life.expired()) return;
        if (result.error) {
            host.dialogs().error("Error", db_write_failure(*result.error, waited));
            return;
        }
        if (written) written(result);
    };
    write_game_db(state.saves.get(), state.games, state.paths.game_db_path, std::move(write));
}

}  // namespace vx::app
