#pragma once
// One record-wise write of the FX library through the session's saves, for
// a view outside the FX editor (an import, the self-test): the file work on
// the save queue, the library taking the records only once the file holds
// them.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppState.hpp"
#include "FXLibrary.hpp"
#include "save_queue.hpp"

namespace vx::app {

// `waiting` hears that another program holds the file; `done` the outcome,
// after the library (when it is still the one of `job`) took it in.
inline void write_fx_library(AppState& state, std::shared_ptr<const FXLibrary::RecordWrite> job,
                             std::function<void(const std::filesystem::path& held)> waiting,
                             std::function<void(const SaveOutcome&)> done) {
    // The job reads and writes the whole library file, so it never runs on
    // the GUI thread, even when nobody holds the lock.
    auto written = std::make_shared<std::optional<FXLibrary::RecordWritten>>();
    SaveJob save;
    save.file = job->path;
    save.large = true;
    save.write = [job, written] {
        *written = FXLibrary::write_record_file(*job);
        return std::string();
    };
    save.waiting = std::move(waiting);
    save.done = [&state, job, written, done = std::move(done)](const SaveOutcome& how) {
        FXLibrary* now = state.effects.fx_library_now();
        if (how.saved && *written && now && now->path() == job->path)
            let_go(state.saves.get(), now->take_written(std::move(**written)));
        if (done) done(how);
    };
    run_save(state.saves.get(), std::move(save));
}

}  // namespace vx::app
