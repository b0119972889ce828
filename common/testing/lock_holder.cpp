#include "lock_holder.hpp"

#include <optional>

#include "vx/file_lock.hpp"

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
        release_.get_future().wait();
    });
    try {
        held.get();
    } catch (...) {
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

}  // namespace vx::testing
