#pragma once
// The one write of the shared game database that every tab uses: the game
// catalogue writes the whole database to its file, or the "Error" box shows
// the system's message. The memory keeps its changes either way, so the next
// save writes them again. Callers stop after a false answer, so no success
// message follows a file that was not written.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "game_db_write.hpp"

namespace vx::app {

// Whether the write went; the "Error" box when it did not.
inline bool reported_db_write(TabHost& host, const std::optional<std::string>& error) {
    if (error) host.dialogs().error("Error", "Failed to save DB:\n" + *error);
    return !error;
}

inline bool _save_game_db(TabHost& host) {
    AppState& state = host.model();
    return reported_db_write(host, state.games.save(state.paths.game_db_path));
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
