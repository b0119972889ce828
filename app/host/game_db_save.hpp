#pragma once
// The one write of the shared game database that every tab uses: the game
// catalogue writes the whole database to its file, or the "Error" box shows
// the system's message. The memory keeps its changes either way, so the next
// save writes them again. Callers stop after a false answer, so no success
// message follows a file that was not written.

#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"

namespace vx::app {

inline bool _save_game_db(TabHost& host) {
    AppState& state = host.model();
    if (const auto error = state.games.save(state.paths.game_db_path)) {
        host.dialogs().error("Error", "Failed to save DB:\n" + *error);
        return false;
    }
    return true;
}

}  // namespace vx::app
