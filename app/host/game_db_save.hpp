#pragma once
// The one write of the shared game database that every tab uses: the whole
// database to its file, or the "Error" box with the system's message. The
// memory keeps its changes either way, so the next save writes them again.
// Callers stop after a false answer, so no success message follows a file
// that was not written.

#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"
#include "game_library.hpp"

namespace vx::app {

inline bool _save_game_db(TabHost& host) {
    AppState& state = host.model();
    if (const auto error = _save_game_db(state.games.game_db, state.paths.game_db_path)) {
        host.dialogs().error("Error", "Failed to save DB:\n" + *error);
        return false;
    }
    return true;
}

}  // namespace vx::app
