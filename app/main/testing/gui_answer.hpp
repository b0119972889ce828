#pragma once
// Waiting on the GUI thread in a window test: the event loop runs until a
// condition holds, and how long the thread takes to answer.

#include <algorithm>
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

// How soon a GUI thread that waits for nothing answers: a tenth of a second,
// what the operator feels as at once; the plain build holds the window to it.
// The address-sanitized build runs the same code several times slower (the
// work a save leaves on the GUI thread, a repaint before the timer, took over
// 300 ms there on a loaded machine), so it only tells a thread that answers
// from one stuck for a held lock's whole bound (a minute in most of these
// tests).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds ANSWER_BOUND{1000};
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::chrono::milliseconds ANSWER_BOUND{1000};
#else
inline constexpr std::chrono::milliseconds ANSWER_BOUND{100};
#endif
#else
inline constexpr std::chrono::milliseconds ANSWER_BOUND{100};
#endif

// How long the GUI thread takes to run a zero-delay timer: the least of three
// asks in a row. A thread that waits for a lock misses all three; one the
// scheduler of a busy machine left out once (the parallel suite, other
// builds) answers the next.
inline std::chrono::milliseconds answer_time() {
    std::chrono::milliseconds least = std::chrono::milliseconds::max();
    for (int ask = 0; ask < 3; ++ask) {
        bool ran = false;
        const auto asked = std::chrono::steady_clock::now();
        QTimer::singleShot(0, [&] { ran = true; });
        spin_until([&] { return ran; });
        least = std::min(least, std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - asked));
    }
    return least;
}

}  // namespace vx::testing
