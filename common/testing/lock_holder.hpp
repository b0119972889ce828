#pragma once
// Another program saving a shared file, as far as its writer lock goes.

#include <filesystem>
#include <future>
#include <thread>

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

}  // namespace vx::testing
