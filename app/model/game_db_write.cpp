/*
 * Takes a change of one game, or the whole catalogue, to the database file in three steps: the
 * catalogue prepares a job, run_save gets the file work, and the catalogue takes in the outcome
 * before the caller hears of it. The file work touches only the shared job and outcome, so the
 * catalogue itself stays out of it. A request that comes while another write is under way is
 * deferred and starts over from the top later.
 */
#include "game_db_write.hpp"

#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "vx/user_path.hpp"

namespace vx::app {

namespace {

// Uses the key as the caller gave it: key abc with remove unset gives "the change of the game
// 'abc' in" and the path.
std::string change_name(const GameDbWrite& write, const std::filesystem::path& path) {
    const std::string game = "the game '" + write.change.key + "'";
    return write.remove ? "the removal of " + game + " from " + path_to_utf8(path)
                        : "the change of " + game + " in " + path_to_utf8(path);
}

// The catalogue's outcome told, then the operation that waited behind it,
// even when the telling throws.
template <class Tell>
void tell_then_run_deferred(GameCatalogue& games, Tell&& tell) {
    // The normal run_deferred stands outside the try, so that a throw of its own cannot start it a
    // second time.
    try {
        tell();
    } catch (...) {
        games.run_deferred();
        throw;
    }
    games.run_deferred();
}

}  // namespace

void write_game_db(SaveQueue* queue, GameCatalogue& games, const std::filesystem::path& path, GameDbWrite write) {
    if (games.writing()) {
        // It starts from the catalogue as that write leaves it.
        std::string what = change_name(write, path);
        // The name is made in its own statement above because this capture empties `write`. The
        // queue and catalogue are held by address and must outlive the wait.
        games.defer(std::move(what), [queue, &games, path, write = std::move(write)]() mutable {
            write_game_db(queue, games, path, std::move(write));
        });
        return;
    }
    // May itself write the file first, when edits made through edit() or put() are still unsaved.
    auto prepared = games.prepare(write.change, write.remove, path);
    if (auto* refused = std::get_if<GameCatalogue::ChangeResult>(&prepared)) {
        if (write.done) write.done(std::move(*refused), false);
        games.run_deferred();
        return;
    }
    // Both closures below share the job and the outcome: the write fills the outcome and `done`
    // moves it out, so `done` must run after the write, and once.
    auto job = std::make_shared<const GameDbJob>(std::get<GameDbJob>(std::move(prepared)));
    auto outcome = std::make_shared<GameDbDone>();
    SaveJob save;
    save.file = job->target;
    save.large = true;
    save.what = change_name(write, path);
    save.write = [job, outcome] {
        *outcome = run_game_db_job(*job);
        return outcome->error.value_or(std::string());
    };
    save.waiting = std::move(write.waiting);
    save.done = [&games, job, outcome, done = std::move(write.done)](const SaveOutcome& how) {
        // Must come before the telling: finish clears writing_, without which the deferred
        // operation would be refused by prepare.
        GameCatalogue::ChangeResult result = games.finish(*job, std::move(*outcome));
        tell_then_run_deferred(games, [&] {
            if (done) done(std::move(result), how.waited);
        });
    };
    run_save(queue, std::move(save));
}

void save_whole_game_db(SaveQueue* queue, GameCatalogue& games, const std::filesystem::path& path,
                        std::function<void(const std::filesystem::path& held)> waiting,
                        std::function<void(std::optional<std::string> error, bool waited)> done) {
    std::string what = "the whole game database (SAVE DB) to " + path_to_utf8(path);
    if (games.writing()) {
        games.defer(std::move(what), [queue, &games, path, waiting = std::move(waiting), done = std::move(done)]() mutable {
            save_whole_game_db(queue, games, path, std::move(waiting), std::move(done));
        });
        return;
    }
    auto prepared = games.prepare_save(path);
    if (auto* refused = std::get_if<std::string>(&prepared)) {
        tell_then_run_deferred(games, [&] {
            if (done) done(std::move(*refused), false);
        });
        return;
    }
    // Not const, unlike the job of a single change, since the write resets its records.
    auto job = std::make_shared<GameDbSave>(std::get<GameDbSave>(std::move(prepared)));
    auto outcome = std::make_shared<GameDbSaved>();
    SaveJob save;
    save.file = job->target;
    save.large = true;
    save.what = std::move(what);
    save.write = [job, outcome] {
        *outcome = run_game_db_save(*job);
        // The records' texts go here, not on the catalogue's thread; the
        // outcome needs them no more.
        job->records.reset();
        return outcome->error.value_or(std::string());
    };
    save.waiting = std::move(waiting);
    save.done = [&games, job, outcome, done = std::move(done)](const SaveOutcome& how) {
        // job->records is already null here if the write ran, so finish_save must do without it.
        std::optional<std::string> error = games.finish_save(*job, std::move(*outcome));
        tell_then_run_deferred(games, [&] {
            if (done) done(std::move(error), how.waited);
        });
    };
    run_save(queue, std::move(save));
}

// Returns nothing when there is no queue or nothing was left unsaved; otherwise the queue's names
// come first, then those the catalogue still holds, one per line.
std::optional<std::string> finish_saves_at_quit(SaveQueue* queue, GameCatalogue& games) {
    if (!queue) return std::nullopt;
    std::vector<std::string> unsaved = queue->finish_at_quit();
    for (std::string& held : games.held()) unsaved.push_back(std::move(held));
    if (unsaved.empty()) return std::nullopt;
    std::string text = "These changes were not saved before the program closed (another program held the file "
                       "past the wait, or the write failed), and are lost:";
    for (const std::string& what : unsaved) text += "\n- " + what;
    return text;
}

// A refusal before any file work reports `waited` as false and so gets the plain text.
std::string db_write_failure(const std::string& error, bool waited) {
    const std::string failure = "Failed to save DB:\n" + error;
    return waited ? save_failed_text(failure) : failure;
}

}  // namespace vx::app
