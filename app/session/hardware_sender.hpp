#pragma once
// Sends the client's colour map from a thread of its own ("VX-HWSender"), so
// a caller never waits on a socket: one pending request (a newer one replaces
// it), sends paced at least `_hw_sender_min_interval_s` apart. The LED tests
// blank the deck through it.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Ticker.hpp"

namespace vx::app {

class HardwareSender {
public:
    // `send`: one send of the client's whole map (errors are the sender's to
    // swallow); `force_exit`: read before each send; `mono`: seconds of a
    // monotonic clock for the pacing (waits themselves are real time).
    explicit HardwareSender(std::function<void()> send = {}, const std::atomic<bool>* force_exit = nullptr,
                            Clock mono = {});
    ~HardwareSender() { _stop_hw_sender(); }
    HardwareSender(const HardwareSender&) = delete;
    HardwareSender& operator=(const HardwareSender&) = delete;

    void set_send(std::function<void()> send);
    // Set before the first request.
    void set_force_exit(const std::atomic<bool>* force_exit) { force_exit_ = force_exit; }

    // Least time between two sends; read when the thread starts (0 or less: 0.05 s).
    double _hw_sender_min_interval_s = 0.05;

    // Starts the thread unless it runs.
    void _ensure_hw_sender();
    // Asks for one send without waiting; at most one request stays pending.
    void request();
    // Sets the stop event and waits for the thread (it ends within 0.25 s or
    // at the end of its pacing wait); a later request starts it again. From
    // within a send it cannot wait: the thread ends when the send returns and
    // is joined by whoever starts, stops or destroys the sender next.
    void _stop_hw_sender();
    void stop() { _stop_hw_sender(); }

    bool running() const;
    static constexpr const char* THREAD_NAME = "VX-HWSender";

private:
    void run(double min_interval);
    bool quitting() const { return force_exit_ && force_exit_->load(); }

    std::function<void()> send_;
    const std::atomic<bool>* force_exit_;
    Clock mono_;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool pending_ = false;
    bool stop_ = false;
    bool running_ = false;
    std::thread thread_;
};

}  // namespace vx::app
