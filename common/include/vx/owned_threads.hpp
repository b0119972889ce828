#pragma once
// Worker threads that belong to an object: each is joined when it is done
// (at the next start) or, at the latest, when its owner goes, so no thread
// ever outlives what it works for.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vx {

class OwnedThreads {
public:
    OwnedThreads() = default;
    OwnedThreads(const OwnedThreads&) = delete;
    OwnedThreads& operator=(const OwnedThreads&) = delete;
    ~OwnedThreads() { join_all(); }

    // Runs `body` on a thread of its own. The body must not let an
    // exception out (a thread's uncaught exception ends the program).
    template <class Body>
    void start(Body&& body) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([done, body = std::forward<Body>(body)]() mutable {
            struct Mark {
                std::atomic<bool>& done;
                ~Mark() { done.store(true); }
            } mark{*done};
            body();
        });
        std::vector<Entry> finished;
        {
            std::scoped_lock lock(m_);
            for (auto it = threads_.begin(); it != threads_.end();) {
                if (it->done->load()) {
                    finished.push_back(std::move(*it));
                    it = threads_.erase(it);
                } else {
                    ++it;
                }
            }
            threads_.push_back({std::move(t), std::move(done)});
        }
        for (auto& e : finished) e.thread.join();
    }

    // Waits for every thread started so far. Not to be called from one of them.
    void join_all() {
        std::vector<Entry> all;
        {
            std::scoped_lock lock(m_);
            all.swap(threads_);
        }
        for (auto& e : all)
            if (e.thread.joinable()) e.thread.join();
    }

    // Threads started and not yet joined (finished ones included until the next start).
    std::size_t size() const {
        std::scoped_lock lock(m_);
        return threads_.size();
    }

private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    mutable std::mutex m_;
    std::vector<Entry> threads_;
};

}  // namespace vx
