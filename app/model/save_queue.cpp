#include "save_queue.hpp"

#include <exception>
#include <utility>

#include "vx/file_lock.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

std::string write_now(const SaveJob& job) {
    try {
        return job.write();
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

std::string save_waiting_text(const std::filesystem::path& file) {
    return "Waiting for another program to finish writing " + path_to_utf8(file) +
           "; the change is kept and saved when it is done.";
}

std::string save_failed_text(const std::string& failure) {
    return failure + ". The change is kept and goes into the next save.";
}

SaveQueue::SaveQueue(Post post) : post_(std::move(post)) {}

SaveQueue::~SaveQueue() {
    *alive_ = false;
    workers_.join_all();
    // What waited behind them is written now, so that quitting loses no save.
    for (auto& [file, jobs] : queued_) {
        if (!jobs.empty()) jobs.pop_front();  // the one its worker made
        for (const auto& [job, told] : jobs) (void)write_now(job);
    }
}

void SaveQueue::run(SaveJob job) {
    auto& jobs = queued_[job.file];
    const auto waiting = job.waiting;
    const std::filesystem::path file = job.file;
    if (!jobs.empty()) {
        // Behind a save of this program's own that is only being written
        // (a large file), nothing waits for another program.
        const bool told = jobs.back().second;
        jobs.emplace_back(std::move(job), told);
        if (told && waiting) waiting(file);
        return;
    }
    std::optional<std::filesystem::path> busy;
    if (!job.large) {
        std::string error;
        {
            NoLockWait no_wait;
            error = write_now(job);
            busy = no_wait.busy();
        }
        if (!busy) {
            queued_.erase(file);
            if (job.done) job.done(SaveOutcome{error.empty(), false, error});
            return;
        }
    } else {
        // Only a look at the lock, so that the operator hears at once that
        // the save waits; the worker takes it for the write.
        NoLockWait no_wait;
        try {
            FileWriteLock look(file);
        } catch (const std::exception&) {
        }
        busy = no_wait.busy();
    }
    jobs.emplace_back(std::move(job), busy.has_value());
    start(file, busy.has_value());
    if (busy && waiting) waiting(*busy);
}

void run_save(SaveQueue* queue, SaveJob job) {
    if (queue) {
        queue->run(std::move(job));
        return;
    }
    const std::string error = write_now(job);
    if (job.done) job.done(SaveOutcome{error.empty(), false, error});
}

std::size_t SaveQueue::waiting() const {
    std::size_t n = 0;
    for (const auto& [file, jobs] : queued_) n += jobs.size();
    return n;
}

bool SaveQueue::waiting_for(const std::filesystem::path& file) const {
    const auto it = queued_.find(file);
    return it != queued_.end() && !it->second.empty();
}

void SaveQueue::start(const std::filesystem::path& file, bool waited) {
    auto write = queued_[file].front().first.write;
    workers_.start([this, alive = alive_, post = post_, file, waited, write = std::move(write)] {
        SaveJob job;
        job.write = write;
        SaveOutcome outcome;
        outcome.error = write_now(job);
        outcome.saved = outcome.error.empty();
        outcome.waited = waited;
        post([this, alive, file, outcome] {
            if (*alive) finished(file, outcome);
        });
    });
}

void SaveQueue::finished(const std::filesystem::path& file, const SaveOutcome& outcome) {
    auto it = queued_.find(file);
    if (it == queued_.end() || it->second.empty()) return;
    SaveJob job = std::move(it->second.front().first);
    it->second.pop_front();
    if (it->second.empty()) queued_.erase(it);
    else start(file, it->second.front().second);
    if (job.done) job.done(outcome);
}

}  // namespace vx::app
