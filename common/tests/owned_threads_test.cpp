#include "vx/owned_threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

void wait_for(const std::atomic<bool>& flag) {
    for (int i = 0; i < 20000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(OwnedThreads, TheOwnerGoingWaitsForEveryBodyStillRunning) {
    std::atomic<bool> started{false}, finished{false};
    {
        vx::OwnedThreads threads;
        threads.start([&] {
            started = true;
            // Long enough that an owner which did not wait would be gone first.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        });
        wait_for(started);
        ASSERT_TRUE(started.load());
    }
    EXPECT_TRUE(finished.load());
}

TEST(OwnedThreads, FinishedThreadsDoNotPileUp) {
    // An owner that starts a job now and then for years must not keep every
    // finished thread until it goes.
    vx::OwnedThreads threads;
    for (int i = 0; i < 100; ++i) {
        std::atomic<bool> ran{false};
        threads.start([&] { ran = true; });
        wait_for(ran);
        ASSERT_TRUE(ran.load());
    }
    EXPECT_LT(threads.size(), 50u);
    threads.join_all();
    EXPECT_EQ(threads.size(), 0u);
}

}  // namespace
