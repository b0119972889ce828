#pragma once
// A loopback TCP listener that records what each connection carried, for the
// few checks the real service cannot show: the exact request bytes, whether
// the sender half-closed, and probes that send nothing.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vx/json_io.hpp"

namespace vx::testing {

class FakeListener {
public:
    struct Connection {
        std::string bytes;
        bool half_closed = false;  // the peer ended its side before we closed
    };

    // Port 0 picks a free one.
    explicit FakeListener(const std::string& host = "127.0.0.1", int port = 0);
    ~FakeListener();
    FakeListener(const FakeListener&) = delete;
    FakeListener& operator=(const FakeListener&) = delete;

    int port() const { return port_; }
    // Sent once the peer has half-closed (or its read timed out).
    void set_reply(const std::string& reply);
    // Keeps each connection open this long before replying and closing.
    void set_hold(std::chrono::milliseconds hold);
    // Keeps sending blanks after the reply for this long (a peer that never
    // ends its answer); cut short once the client has closed its end.
    void set_linger(std::chrono::milliseconds linger);

    std::vector<Connection> connections() const;
    // The "data" of every STATE_UPDATE request so far, oldest first.
    std::vector<json> state_updates() const;
    bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void serve();

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::string reply_;
    std::chrono::milliseconds hold_{0};
    std::chrono::milliseconds linger_{0};
    std::vector<Connection> connections_;
    std::thread thread_;
};

}  // namespace vx::testing
