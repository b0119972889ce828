#pragma once
// Another program saving a shared file, as far as its writer lock goes.

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "vx/file_lock.hpp"

namespace vx::testing {

// Holds the writer lock of `path` on a thread of its own until released or
// destroyed.
class LockHolder {
public:
    explicit LockHolder(const std::filesystem::path& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    void release();

private:
    std::promise<void> release_;
    std::thread thread_;
};

class Process;

// The program vx_lock_child beside the test programs.
std::filesystem::path lock_child_program();

// Holds the writer lock of `path` in a child process of its own (a stopped
// service, a hung tool) until released or destroyed; `root` is the
// application root the test set, where the child looks for the lock too.
class ChildLockHolder {
public:
    ChildLockHolder(const std::filesystem::path& root, const std::filesystem::path& path);
    ~ChildLockHolder();
    ChildLockHolder(const ChildLockHolder&) = delete;
    ChildLockHolder& operator=(const ChildLockHolder&) = delete;
    // Ends the child, which frees the lock.
    void release();

private:
    std::unique_ptr<Process> child_;
};

// The bound a writer waits for a lock set for a test's while, restored as it
// ends, however it ends.
class LockWaitFor {
public:
    explicit LockWaitFor(std::chrono::milliseconds wait) { set_file_lock_wait(wait); }
    ~LockWaitFor() { set_file_lock_wait(was_); }
    LockWaitFor(const LockWaitFor&) = delete;
    LockWaitFor& operator=(const LockWaitFor&) = delete;

private:
    std::chrono::milliseconds was_ = file_lock_wait();
};

}  // namespace vx::testing
