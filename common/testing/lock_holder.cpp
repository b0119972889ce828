/*
 * Takes a file's writer lock on a second thread or in a child process. Each constructor returns
 * only once the lock is held and throws if it is not; release() ends the holder and does nothing
 * when called again.
 */
#include "lock_holder.hpp"

#include <optional>
#include <stdexcept>

#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

namespace vx::testing {

LockHolder::LockHolder(const std::filesystem::path& path) {
    std::promise<void> taken;
    auto held = taken.get_future();
    thread_ = std::thread([this, path, t = std::move(taken)]() mutable {
        std::optional<vx::FileWriteLock> lock;
        try {
            lock.emplace(path);
        } catch (...) {
            t.set_exception(std::current_exception());
            return;
        }
        t.set_value();
        // The lock is a local of this thread, so it is freed when this wait ends and the lambda
        // returns.
        release_.get_future().wait();
    });
    try {
        held.get();
    } catch (...) {
        // Destroying a joinable std::thread ends the program, and no destructor of ours runs after
        // a throwing constructor.
        thread_.join();
        throw;
    }
}

LockHolder::~LockHolder() { release(); }

void LockHolder::release() {
    if (!thread_.joinable()) return;
    release_.set_value();
    thread_.join();
}

std::filesystem::path lock_child_program() {
#ifdef _WIN32
    return executable_dir() / "vx_lock_child.exe";
#else
    return executable_dir() / "vx_lock_child";
#endif
}

ChildLockHolder::ChildLockHolder(const std::filesystem::path& root, const std::filesystem::path& path)
    : child_(std::make_unique<Process>(
          std::vector<std::string>{path_to_utf8(lock_child_program()), "hold", path_to_utf8(root), path_to_utf8(path)})) {
    if (!child_->wait_for_output("held", WAIT_BOUND))
        throw std::runtime_error("the child did not take the lock: " + child_->err());
}

ChildLockHolder::~ChildLockHolder() { release(); }

void ChildLockHolder::release() {
    if (!child_) return;
    child_->stop(9);
    child_.reset();
}

}  // namespace vx::testing
