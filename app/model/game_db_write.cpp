#include "game_db_write.hpp"

#include <memory>
#include <utility>
#include <variant>

namespace vx::app {

void write_game_db(SaveQueue* queue, GameCatalogue& games, const std::filesystem::path& path, GameDbWrite write) {
    if (games.writing()) {
        // It starts from the catalogue as that write leaves it.
        games.defer([queue, &games, path, write = std::move(write)]() mutable {
            write_game_db(queue, games, path, std::move(write));
        });
        return;
    }
    auto prepared = games.prepare(write.change, write.remove, path);
    if (auto* refused = std::get_if<GameCatalogue::ChangeResult>(&prepared)) {
        if (write.done) write.done(std::move(*refused), false);
        games.run_deferred();
        return;
    }
    auto job = std::make_shared<const GameDbJob>(std::get<GameDbJob>(std::move(prepared)));
    auto outcome = std::make_shared<GameDbDone>();
    SaveJob save;
    save.file = job->target;
    save.large = true;
    save.write = [job, outcome] {
        *outcome = run_game_db_job(*job);
        return outcome->error.value_or(std::string());
    };
    save.waiting = std::move(write.waiting);
    save.done = [&games, job, outcome, done = std::move(write.done)](const SaveOutcome& how) {
        GameCatalogue::ChangeResult result = games.finish(*job, std::move(*outcome));
        // The next waits for no caller's telling, even one that throws.
        try {
            if (done) done(std::move(result), how.waited);
        } catch (...) {
            games.run_deferred();
            throw;
        }
        games.run_deferred();
    };
    run_save(queue, std::move(save));
}

std::string db_write_failure(const std::string& error, bool waited) {
    const std::string failure = "Failed to save DB:\n" + error;
    return waited ? save_failed_text(failure) : failure;
}

}  // namespace vx::app
