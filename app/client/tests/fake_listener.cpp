/*
 * Runs a small TCP server on its own thread for client tests. The constructor binds and listens
 * before the thread starts, so a client can connect as soon as the object exists. The thread takes
 * one connection at a time: it reads until the peer half-closes or goes quiet, records the bytes,
 * then waits, replies and lingers as configured. The setters and the recorded connections share
 * one mutex with that thread.
 */
#include "fake_listener.hpp"

// By its path: benchmarks build this file without the test helpers.
#include "../../../common/testing/test_sockets.hpp"

#include <stdexcept>

namespace vx::testing {

FakeListener::FakeListener(const std::string& host, int port) {
    fd_ = open_socket(SOCK_STREAM);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) throw std::runtime_error("bad host " + host);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) {
        close_socket(fd_);
        throw std::runtime_error("bind failed on " + host + ":" + std::to_string(port));
    }
    // With port 0 the system picks the port at bind, so the real number has to be read back.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because serve() uses the listening socket at once.
    thread_ = std::thread([this] { serve(); });
}

FakeListener::~FakeListener() {
    // The flag must be set before the join, or serve() would not leave its loop. The socket closes
    // after the join, so the thread does not poll a closed descriptor. A hold in progress is
    // waited out.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close_socket(fd_);
}

void FakeListener::set_reply(const std::string& reply) {
    std::scoped_lock lock(mutex_);
    reply_ = reply;
}

void FakeListener::set_hold(std::chrono::milliseconds hold) {
    std::scoped_lock lock(mutex_);
    hold_ = hold;
}

void FakeListener::set_linger(std::chrono::milliseconds linger) {
    std::scoped_lock lock(mutex_);
    linger_ = linger;
}

std::vector<FakeListener::Connection> FakeListener::connections() const {
    std::scoped_lock lock(mutex_);
    return connections_;
}

std::vector<json> FakeListener::state_updates() const {
    std::vector<json> out;
    for (const auto& c : connections()) {
        // A probe that sent nothing does not parse as a JSON object and is skipped here, though
        // connections() still counts it.
        const JsonLoad r = parse_json_text(c.bytes);
        if (r.ok && r.value.is_object() && r.value.value("command", "") == "STATE_UPDATE") out.push_back(r.value["data"]);
    }
    return out;
}

bool FakeListener::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (connections().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One last look catches a connection recorded during the final sleep.
    return connections().size() >= count;
}

void FakeListener::serve() {
    while (!stop_) {
        // The short wait bounds how long an idle thread takes to notice stop_.
        if (!wait_readable(fd_, 20)) continue;
        const int c = static_cast<int>(::accept(fd_, nullptr, nullptr));
        if (c < 0) continue;
        // A peer that stays open but silent for a second ends the read loop with an error, leaving
        // half_closed false.
        set_receive_timeout(c, 1000);
        Connection conn;
        char buf[4096];
        for (;;) {
            const auto n = ::recv(c, buf, sizeof buf, 0);
            if (n == 0) {
                conn.half_closed = true;
                break;
            }
            if (n < 0) break;
            conn.bytes.append(buf, static_cast<std::size_t>(n));
        }
        std::string reply;
        std::chrono::milliseconds hold{0}, linger{0};
        {
            std::scoped_lock lock(mutex_);
            // Recorded before the hold and the reply, so a test can see the request while its
            // client is still waiting. The settings are copied under the same lock, and the sleeps
            // and sends run without it.
            connections_.push_back(conn);
            reply = reply_;
            hold = hold_;
            linger = linger_;
        }
        if (hold.count() > 0) std::this_thread::sleep_for(hold);
        bool peer_gone = false;
        // send may take part of the reply, so the loop continues from the first unsent byte.
        for (std::size_t sent = 0; sent < reply.size();) {
            const auto n = ::send(c, reply.data() + sent, static_cast<int>(reply.size() - sent), SEND_NO_SIGNAL);
            if (n <= 0) {
                peer_gone = true;
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        const auto until = std::chrono::steady_clock::now() + linger;
        // The client has half-closed, so reading tells nothing; a blank every
        // few milliseconds keeps the answer going until a send finds it gone.
        while (!peer_gone && !stop_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            peer_gone = ::send(c, " ", 1, SEND_NO_SIGNAL) <= 0;
        }
        close_socket(c);
    }
}

}  // namespace vx::testing
