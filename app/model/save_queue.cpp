/*
 * Keeps one queue of saves per file, whose front entry is the one handed to a worker. `run` either
 * finishes a small save in place or queues it; a worker leaves its outcome in the mutex-guarded
 * inbox and posts a call that empties the inbox on the owner's thread. Taking an outcome pops the
 * front entry, starts the next save of that file and then tells `done`. Only the owner's thread
 * touches the map of queues, so it has no lock.
 */
#include "save_queue.hpp"

#include <exception>
#include <utility>

#include "vx/file_lock.hpp"
#include "vx/user_path.hpp"

namespace vx::app {

namespace {

// A thrown std::exception becomes its message, so that callers handle it like a failure the writer
// returned.
std::string write_now(const SaveJob& job) {
    try {
        return job.write();
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string name_of(const SaveJob& job) { return job.what.empty() ? path_to_utf8(job.file) : job.what; }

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
    // Workers use this object's inbox and condition variable, so they must end before its members
    // go. The flag cleared above makes their posted calls do nothing from then on.
    workers_.join_all();
    // What waited behind them is written now, so that quitting loses no save.
    for (auto& [file, jobs] : queued_) {
        if (!jobs.empty()) jobs.pop_front();  // the one its worker made
        for (const auto& [job, told] : jobs) (void)write_now(job);
    }
}

void SaveQueue::run(SaveJob job) {
    auto& jobs = queued_[job.file];
    // Copied out, because the job is moved into the queue before this callback is called.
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
            // The guard is limited to this block so that `done`, called below, runs without it. A
            // failure other than a busy lock is final and goes to `done`, not to a worker.
            NoLockWait no_wait;
            error = write_now(job);
            busy = no_wait.busy();
        }
        if (!busy) {
            // Erased before `done`, which may run another save of this file; erasing afterwards
            // would drop what that one queued.
            queued_.erase(file);
            if (job.done) job.done(SaveOutcome{error.empty(), false, error});
            return;
        }
    } else {
        // Only a look at the lock, so that the operator hears at once that
        // the save waits; the worker takes it for the write.
        NoLockWait no_wait;
        // The result is read from busy(), not from the exception; other trouble with the file is
        // left for the worker's write to report.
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

void SaveQueue::let_go(std::shared_ptr<void> value) {
    workers_.start([value = std::move(value)]() mutable { value.reset(); });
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

std::vector<std::string> SaveQueue::finish_at_quit() {
    if (!quitting_) quit_by_ = std::chrono::steady_clock::now() + file_lock_wait();
    quitting_ = true;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(inbox_mutex_);
            // running_ falls only when outcomes are taken, so while it is above zero an outcome is
            // in the inbox or still to come, and the wait below ends. Posted calls that run later
            // find the inbox empty and do nothing.
            if (running_ == 0 && inbox_.empty()) break;
            // Each worker ends within its own lock bound.
            arrived_.wait(lock, [this] { return !inbox_.empty(); });
        }
        take_outcomes();
    }
    for (const auto& [file, jobs] : queued_)
        for (const auto& queued : jobs) unsaved_.push_back(name_of(queued.first));
    queued_.clear();
    return std::exchange(unsaved_, {});
}

void SaveQueue::start(const std::filesystem::path& file, bool waited) {
    // At quit, what comes too late stays queued, for finish_at_quit to name.
    if (quitting_ && (stopped_ || std::chrono::steady_clock::now() >= quit_by_)) return;
    // A copy, since the entry stays at the front until `finished` pops it and uses its `done` or
    // its name.
    auto write = queued_[file].front().first.write;
    ++running_;
    workers_.start([this, alive = alive_, post = post_, file, waited, write = std::move(write)] {
        SaveJob job;
        job.write = write;
        SaveOutcome outcome;
        outcome.error = write_now(job);
        outcome.saved = outcome.error.empty();
        outcome.waited = waited;
        {
            const std::lock_guard<std::mutex> lock(inbox_mutex_);
            inbox_.emplace_back(file, outcome);
        }
        arrived_.notify_all();
        // The posted call may run after the queue is gone. The shared flag outlives the queue and
        // is checked before `this` is used.
        post([this, alive] {
            if (*alive) take_outcomes();
        });
    });
}

void SaveQueue::take_outcomes() {
    std::deque<std::pair<std::filesystem::path, SaveOutcome>> arrived;
    {
        const std::lock_guard<std::mutex> lock(inbox_mutex_);
        // Swapped out so that the mutex is free while `done` runs, which may start further saves
        // and workers.
        arrived.swap(inbox_);
    }
    running_ -= arrived.size();
    for (const auto& [file, outcome] : arrived) finished(file, outcome);
}

void SaveQueue::finished(const std::filesystem::path& file, const SaveOutcome& outcome) {
    auto it = queued_.find(file);
    if (it == queued_.end() || it->second.empty()) return;
    SaveJob job = std::move(it->second.front().first);
    it->second.pop_front();
    // Later saves of this file stay in the queue unstarted, and finish_at_quit names them after
    // its loop.
    if (quitting_ && !outcome.saved) {
        unsaved_.push_back(name_of(job));
        stopped_ = true;
        if (it->second.empty()) queued_.erase(it);
        return;
    }
    // The next save starts before `done` is told, so a save that `done` makes of the same file
    // goes behind those already waiting.
    if (it->second.empty()) queued_.erase(it);
    else start(file, it->second.front().second);
    if (job.done) job.done(outcome);
}

}  // namespace vx::app
