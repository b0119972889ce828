#pragma once
// The writes of the shared game database that every tab uses, none of which
// waits for another program's writer lock on the GUI thread: SAVE DB of the
// whole database, and a view's operation on one record. The memory keeps a
// change that was not written, so the next save writes it again; no
// success message follows a file that was not written.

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
#include "vx/user_path.hpp"

namespace vx::app {

// SAVE DB: the whole database, written on the save queue's worker as a
// record write is (save_whole_game_db). While another program holds its
// lock, "Saving" names the file; "Saved" follows a wait, and the "Error" box
// a write that failed. Behind a record write under way it goes after it.
// True when it was written before it returned (without the session's saves).
inline bool _save_game_db(TabHost& host, std::weak_ptr<const int> life) {
    AppState& state = host.model();
    const std::filesystem::path path = state.paths.game_db_path;
    const auto written = std::make_shared<bool>(false);
    save_whole_game_db(
        state.saves.get(), state.games, path,
        [&host, life](const std::filesystem::path& held) {
            if (!life.expired()) host.dialogs().information("Saving", save_waiting_text(held));
        },
        [&host, life, path, written](std::optional<std::string> error, bool waited) {
            *written = !error;
            if (life.expired()) return;
            if (error) host.dialogs().error("Error", db_write_failure(*error, waited));
            else if (waited) host.dialogs().information("Saved", "Game database saved to " + path_to_utf8(path) + ".");
        });
    return *written;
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
