#pragma once
// The real Lumora program in a temporary application root, on free loopback
// ports, with its viewer frames read from a UDP socket of the test.

#include <gtest/gtest.h>

#include "test_sockets.hpp"

#include <algorithm>
#include <cerrno>


#include "lumora/led_driver.hpp"
#include "lumora/service_env.hpp"
#include "lumora/trace_text.hpp"
#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"
#include "vx/user_path.hpp"
#include "vx_testing.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::testing {

using namespace std::chrono_literals;

inline fs::path settings_path(const fs::path& root) { return root / "data" / "config" / "vx_settings.json"; }

inline json read_json(const fs::path& p) {
    const auto r = _safe_load_json(p);
    return r.ok ? r.value : json();
}

class LumoraService {
public:
    // `extra` follows "--no-tray"; the driver is the emulator unless `extra`
    // names another port.
    explicit LumoraService(std::vector<std::string> extra = {"--driver-port", "emulator"}, EnvChanges env = clean_env(),
                           const fs::path* root = nullptr)
        : own_root_(root ? nullptr : std::make_unique<TempDir>()),
          root_(root ? *root : own_root_->path()),
          tcp_port_(free_tcp_port()),
          viewer_(0) {
        exe_ = root_ / "Lumora";
        if (!fs::exists(exe_)) exe_ = install_program(root_, "Lumora");
        env["LUMORA_PORT"] = std::to_string(tcp_port_);
        env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer_.port());
        std::vector<std::string> argv = {path_to_utf8(exe_), "--no-tray"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        proc_ = std::make_unique<Process>(argv, env);
        ready_ = proc_->wait_for_output("[Lumora] Listening on", WAIT_BOUND);
    }

    bool ready() const { return ready_; }
    int port() const { return tcp_port_; }
    const fs::path& root() const { return root_; }
    Process& process() { return *proc_; }
    UdpListener& viewer() { return viewer_; }

    // One request on its own connection; the reply, empty for the commands
    // that get none. It always waits for the service to close the connection,
    // which it does once the request is handled, so the next request of the
    // test sees its effect (connections are served in parallel).
    std::string send(const std::string& payload, bool want_reply = false) const {
        const auto r = tcp_request("127.0.0.1", tcp_port_, payload, WAIT_BOUND, true, WAIT_BOUND);
        EXPECT_TRUE(r.ok) << r.error << " for " << payload.substr(0, 80);
        if (want_reply) {
            EXPECT_FALSE(r.reply.empty()) << "no reply for " << payload.substr(0, 80);
        }
        return r.reply;
    }

    json request(const json& body) const {
        const auto text = send(dump_wire(body), true);
        const auto parsed = parse_json_text(text);
        EXPECT_TRUE(parsed.ok) << text;
        return parsed.value;
    }

    json ping() const { return request({{"command", "PING"}}); }

    // Reads viewer frames until one satisfies `wanted`; its 20 pixels.
    std::optional<json> frame_where(const std::function<bool(const json&)>& wanted,
                                    std::chrono::milliseconds timeout = WAIT_BOUND) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto d = viewer_.receive(100ms);
            if (!d) continue;
            const auto parsed = parse_json_text(*d);
            if (parsed.ok && wanted(parsed.value["pixels"])) return parsed.value["pixels"];
        }
        return std::nullopt;
    }

    // Waits for the next frame after the ones already queued.
    void drain_frames() {
        while (viewer_.receive(0ms)) {
        }
    }

    int stop(int signal = SIGTERM) { return proc_->stop(signal); }

private:
    std::unique_ptr<TempDir> own_root_;
    fs::path root_;
    int tcp_port_;
    UdpListener viewer_;
    fs::path exe_;
    std::unique_ptr<Process> proc_;
    bool ready_ = false;
};

inline json rgb(int r, int g, int b) { return json::array({r, g, b}); }

// A raw loopback connection, for senders that do not half-close.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(open_socket(SOCK_STREAM)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        set_receive_timeout(fd_, static_cast<int>(std::chrono::milliseconds(WAIT_BOUND).count()));
    }
    ~RawConnection() { close_socket(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return connected_; }
    // False once the peer is gone.
    bool send(const std::string& s) { return ::send(fd_, s.data(), static_cast<int>(s.size()), SEND_NO_SIGNAL) >= 0; }
    std::string read_to_end() {
        std::string out;
        char buf[4096];
        for (;;) {
            const auto n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return out;
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    // True when the service ends the connection within `timeout` (what it
    // sent before is read and dropped).
    bool closed_within(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now());
            if (!wait_readable(fd_, static_cast<int>(std::max<long long>(0, left.count())))) return false;
            char buf[512];
            const auto n = recv(fd_, buf, sizeof buf, RECV_DONT_WAIT);
            if (n == 0 || (n < 0 && !would_block())) return true;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

}  // namespace vx::testing
