#include "hardware_sender.hpp"

#include <chrono>

#ifdef __linux__
#include <pthread.h>
#endif

#include "guarded.hpp"

namespace vx::app {

namespace {

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr auto REQUEST_WAIT = std::chrono::milliseconds(250);

}  // namespace

HardwareSender::HardwareSender(std::function<void()> send, const std::atomic<bool>* force_exit, Clock mono)
    : send_(std::move(send)), force_exit_(force_exit), mono_(mono ? std::move(mono) : Clock(steady_seconds)) {}

void HardwareSender::set_send(std::function<void()> send) {
    std::scoped_lock lock(mutex_);
    send_ = std::move(send);
}

bool HardwareSender::running() const {
    std::scoped_lock lock(mutex_);
    return running_;
}

void HardwareSender::_ensure_hw_sender() {
    std::unique_lock lock(mutex_);
    if (running_ && thread_.get_id() == std::this_thread::get_id()) {
        // Asked from within a send after a stop from there: the thread has not
        // left its loop yet, so it simply serves on.
        stop_ = false;
        return;
    }
    // A thread that ended by itself (force_exit), or one stopped from within
    // its own send and finishing it, is collected before a new one.
    if (thread_.joinable() && (!running_ || stop_)) {
        std::thread old = std::move(thread_);
        lock.unlock();
        old.join();
        lock.lock();
    }
    if (running_) return;
    stop_ = false;
    running_ = true;
    const double interval = _hw_sender_min_interval_s > 0.0 ? _hw_sender_min_interval_s : 0.05;
    thread_ = std::thread([this, interval] { run(interval); });
}

void HardwareSender::request() {
    if (quitting()) return;
    _ensure_hw_sender();
    {
        std::scoped_lock lock(mutex_);
        pending_ = true;
    }
    cv_.notify_all();
}

void HardwareSender::_stop_hw_sender() {
    std::thread t;
    {
        std::scoped_lock lock(mutex_);
        stop_ = true;
        // Stopped from within its own send, the thread cannot wait for itself:
        // it stays here, leaves its loop when the send returns, and the next
        // start, a stop from another thread or the destructor joins it, so it
        // never runs on after its owner. (The owner is not destroyed from
        // within a send: the LED loop owns it on the GUI thread.)
        if (thread_.get_id() != std::this_thread::get_id()) t = std::move(thread_);
    }
    cv_.notify_all();
    if (t.joinable()) t.join();
}

void HardwareSender::run(double min_interval) {
#ifdef __linux__
    pthread_setname_np(pthread_self(), THREAD_NAME);
#endif
    guarded("hardware sender", [&] {
        double last_send = -1e18;
        std::unique_lock lock(mutex_);
        while (!stop_ && !quitting()) {
            if (!cv_.wait_for(lock, REQUEST_WAIT, [&] { return pending_ || stop_; })) continue;
            if (stop_) break;
            pending_ = false;  // every request queued so far is served by this one send
            const double delay = last_send + min_interval - mono_();
            if (delay > 0.0 && cv_.wait_for(lock, std::chrono::duration<double>(delay), [&] { return stop_; })) break;
            if (quitting()) break;
            std::function<void()> send = send_;
            lock.unlock();
            if (send) guarded("hardware sender show", send);
            last_send = mono_();
            lock.lock();
        }
    });
    std::scoped_lock lock(mutex_);
    running_ = false;
}

}  // namespace vx::app
