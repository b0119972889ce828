#pragma once
// The real Lumora program in a temporary application root, on free loopback
// ports, with its viewer frames read from a UDP socket of the test.

#include <gtest/gtest.h>

#include "lumora/values.hpp"
#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"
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
        std::vector<std::string> argv = {exe_.string(), "--no-tray"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        proc_ = std::make_unique<Process>(argv, env);
        ready_ = proc_->wait_for_output("[Lumora] Listening on", 5s);
    }

    bool ready() const { return ready_; }
    int port() const { return tcp_port_; }
    const fs::path& root() const { return root_; }
    Process& process() { return *proc_; }
    UdpListener& viewer() { return viewer_; }

    // One request on its own connection; the reply when one is wanted.
    std::string send(const std::string& payload, bool want_reply = false, Seconds reply_timeout = Seconds(3)) const {
        const auto r = tcp_request("127.0.0.1", tcp_port_, payload, Seconds(2), want_reply, reply_timeout);
        EXPECT_TRUE(r.ok) << r.error << " for " << payload.substr(0, 80);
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
                                    std::chrono::milliseconds timeout = 2s) {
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

}  // namespace vx::testing
