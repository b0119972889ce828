#pragma once
// A loopback stand-in for the lighting service that keeps the bytes of every
// request, one connection each, and can answer with a fixed reply.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "vx_testing.hpp"

namespace vx::testing {

class RecordingListener {
public:
    struct Request {
        std::string bytes;
        std::chrono::steady_clock::time_point at;  // when its connection ended
    };

    // `reply`: sent after the request when set; otherwise the connection is just closed.
    explicit RecordingListener(std::optional<std::string> reply = std::nullopt)
        : reply_(std::move(reply)), acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] { serve(); });
    }

    ~RecordingListener() {
        stopping_ = true;
        asio::error_code ec;
        // Wake the blocking accept with one last connection.
        asio::ip::tcp::socket s(io_);
        s.connect(acceptor_.local_endpoint(), ec);
        s.close(ec);
        thread_.join();
    }

    int port() const { return port_; }

    // The requests so far, after waiting up to `timeout` for at least `count` of them.
    std::vector<Request> wait_for(size_t count, std::chrono::milliseconds timeout = WAIT_BOUND) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
        return requests_;
    }

    std::vector<std::string> texts(size_t count) {
        std::vector<std::string> out;
        for (const auto& r : wait_for(count)) out.push_back(r.bytes);
        return out;
    }

private:
    void serve() {
        while (!stopping_) {
            asio::ip::tcp::socket s(io_);
            asio::error_code ec;
            acceptor_.accept(s, ec);
            if (ec || stopping_) return;
            std::string bytes;
            char buf[4096];
            for (;;) {
                const size_t n = s.read_some(asio::buffer(buf), ec);
                bytes.append(buf, n);
                if (ec) break;
            }
            if (reply_) asio::write(s, asio::buffer(*reply_), ec);
            s.close(ec);
            if (bytes.empty()) continue;  // a bare probe
            std::scoped_lock lock(mutex_);
            requests_.push_back({bytes, std::chrono::steady_clock::now()});
            cv_.notify_all();
        }
    }

    std::optional<std::string> reply_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Request> requests_;
};

}  // namespace vx::testing
