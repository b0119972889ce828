#pragma once
// The one write of the shared game database that every tab uses: the game
// catalogue writes the whole database to its file, or the "Error" box shows
// the system's message. The memory keeps its changes either way, so the next
// save writes them again. Callers stop after a false answer, so no success
// message follows a file that was not written.

#include <optional>
#include <string>

#include "AppState.hpp"
#include "Dialogs.hpp"
#include "TabHost.hpp"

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

// The record `key` removed from the file and then from memory; a write that
// fails leaves both as they were.
inline bool _erase_saved_game(TabHost& host, const std::string& key) {
    AppState& state = host.model();
    return reported_db_write(host, state.games.erase_saved(key, state.paths.game_db_path));
}

}  // namespace vx::app
