#pragma once
// Saves of shared files that never make the owner's thread (the GUI thread)
// wait for another program's writer lock.
//
// A save is a job that writes one file. A small file's job (a few kB: the
// settings, a map, a profile) is first tried at once on the owner's thread
// (the GUI thread) with every writer lock tried once, never waited for
// (NoLockWait): nearly always nobody holds the lock, and the save is done,
// its `done` called, before `run` returns. A `large` job (the game database)
// is never written on the owner's thread: it goes to a worker at once, and
// `run` only tries the file's lock once (a few calls to the system) to know
// whether another program holds it. When another program holds the lock,
// the job's `waiting` hears so at once with the file, and the job runs on a
// worker thread, which waits for the lock within its bound
// (file_lock_wait()) and hands the outcome back through `post` to the
// owner's thread, where `done` hears it. Saves of one file keep their order:
// one that comes while another of that file is under way goes behind it, and
// when that one waits for another program, its `waiting` hears so at once too.
//
// A job's `write` may run twice (a small one: at once, then on the worker):
// it works on copies of what it writes (captured by value), never on the
// owner's state. `waiting` runs within `run` only, after the worker has the
// job (a modal box there does not hold the save up); `done` on the owner's
// thread, never after the queue went: a view that may close before a save
// ends checks that it is still there.
//
// No toolkit: `post` is the owner's (a queued call in the application; tests
// drive it with a queue of their own).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vx/owned_threads.hpp"

namespace vx::app {

struct SaveOutcome {
    bool saved = false;
    bool waited = false;  // it had to wait for another program's lock
    std::string error;    // why it was not saved (the writer's own message)
};

struct SaveJob {
    std::filesystem::path file;  // the file it writes, named while it waits
    // The write: the writer's message when nothing was saved, empty when it
    // saved. An exception counts as a message.
    std::function<std::string()> write;
    std::function<void(const std::filesystem::path& file)> waiting;
    std::function<void(const SaveOutcome&)> done;
    bool large = false;  // written on the worker only (above)
    // How the operator hears of it when a quit leaves it unsaved (the file
    // when empty).
    std::string what;
};

// How a view says what became of a save, in one voice for every save: that
// it waits for the other program, naming the file, and, after `failure` (the
// view's own failure text), that the change is kept.
std::string save_waiting_text(const std::filesystem::path& file);
std::string save_failed_text(const std::string& failure);

class SaveQueue {
public:
    using Post = std::function<void(std::function<void()>)>;
    explicit SaveQueue(Post post);
    // Saves still waiting are made before it goes, each within its bound;
    // their outcomes are told to nobody.
    ~SaveQueue();
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    void run(SaveJob job);
    // Saves handed to the worker and not yet told.
    std::size_t waiting() const;
    bool waiting_for(const std::filesystem::path& file) const;

    // At quit, on the owner's thread, without its event loop: the saves
    // under way end and are told as usual, and so are the saves their
    // telling makes (a change held behind one), until none is left. None
    // starts once the lock bound (file_lock_wait(), from this call) has
    // passed or a save failed, so the quit waits about one bound at most. A
    // save not made is not told: it is named (SaveJob::what) in the answer,
    // in the order they came, and dropped.
    std::vector<std::string> finish_at_quit();
    // Since finish_at_quit began (any thread may ask).
    bool quitting() const { return quitting_; }

    // Frees `value` on a worker: a large document a save's outcome replaced,
    // whose freeing would otherwise hold up the owner's thread.
    void let_go(std::shared_ptr<void> value);

private:
    void start(const std::filesystem::path& file, bool waited);
    void finished(const std::filesystem::path& file, const SaveOutcome& outcome);
    // The outcomes the workers handed in, told in the order they came.
    void take_outcomes();

    Post post_;
    // Per file, the save on the worker first and those behind it; whether
    // each was told it waits.
    std::map<std::filesystem::path, std::deque<std::pair<SaveJob, bool>>> queued_;
    std::size_t running_ = 0;  // saves on a worker whose outcome is not taken
    std::mutex inbox_mutex_;
    std::condition_variable arrived_;
    std::deque<std::pair<std::filesystem::path, SaveOutcome>> inbox_;
    std::atomic<bool> quitting_{false};
    bool stopped_ = false;  // at quit: a save failed, none starts
    std::chrono::steady_clock::time_point quit_by_;
    std::vector<std::string> unsaved_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    vx::OwnedThreads workers_;
};

// Lets `queue` free `value` (SaveQueue::let_go), or, without one, frees it here.
template <class T>
void let_go(SaveQueue* queue, T&& value) {
    auto held = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    if (queue) queue->let_go(std::move(held));
}

// Runs `job` in `queue`, or, without one (a tab tested without a session),
// at once on this thread, waiting for the lock itself.
void run_save(SaveQueue* queue, SaveJob job);

}  // namespace vx::app
