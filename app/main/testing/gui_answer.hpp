#pragma once
// Waiting on the GUI thread in a window test: the event loop runs until a
// condition holds, and how long the thread takes to answer.

#include <chrono>
#include <functional>

#include <QApplication>
#include <QTimer>

#include "vx_testing.hpp"

namespace vx::testing {

// Runs the event loop until `done` holds (false after the bound).
inline bool spin_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT_BOUND;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// How long the GUI thread takes to run a zero-delay timer.
inline std::chrono::milliseconds answer_time() {
    bool ran = false;
    const auto asked = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [&] { ran = true; });
    spin_until([&] { return ran; });
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
}

}  // namespace vx::testing
