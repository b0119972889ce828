#pragma once
// One operation of the game catalogue whose file work runs on the save
// queue's worker: prepared on the catalogue's thread, written on the worker
// (waiting there for another program's writer lock), taken in on the
// catalogue's thread, which then tells the caller.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "game_catalogue.hpp"
#include "record_change.hpp"
#include "save_queue.hpp"

namespace vx::app {

struct GameDbWrite {
    RecordChange change;
    bool remove = false;
    // Another program holds the file: the write waits for it.
    std::function<void(const std::filesystem::path& held)> waiting;
    // The outcome once the catalogue has it (at once when it refused the
    // operation); `waited` when `waiting` was told.
    std::function<void(GameCatalogue::ChangeResult result, bool waited)> done;
};

// One that comes while another is written waits for it, and they are
// written in the order they came. Without a queue (a tab tested without a
// session) the write runs at once on this thread. `games` outlives the queue.
void write_game_db(SaveQueue* queue, GameCatalogue& games, const std::filesystem::path& path, GameDbWrite write);

// SAVE DB: the whole database as the memory holds it, the same way: the
// records' texts taken here, the write and its wait for the lock on the
// worker, the memory taking the outcome here. `done` hears the system's
// message when nothing was written (the changes are kept for the next
// write), or nothing.
void save_whole_game_db(SaveQueue* queue, GameCatalogue& games, const std::filesystem::path& path,
                        std::function<void(const std::filesystem::path& held)> waiting,
                        std::function<void(std::optional<std::string> error, bool waited)> done);

// At quit: the write under way and the operations held behind it end (the
// queue's finish_at_quit, the lock bound), and the text that tells the
// operator which of them were not saved, or nothing when all were.
std::optional<std::string> finish_saves_at_quit(SaveQueue* queue, GameCatalogue& games);

// What the "Error" box says of an operation not written (`error`, the
// system's message), and, after a wait it was told of, that the change is kept.
std::string db_write_failure(const std::string& error, bool waited);

}  // namespace vx::app
