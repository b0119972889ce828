#pragma once
// The real Lumora in a temporary application root, on a free loopback port,
// with its emulator driver: every frame it lights goes out as a UDP datagram
// {"pixels": [[r, g, b], ...]} that a background reader of the test records
// with the time it arrived.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vx/json_io.hpp"
#include "vx_testing.hpp"

namespace vx::testing {

class LiveLumora {
public:
    struct Frame {
        std::chrono::steady_clock::time_point at;
        json pixels;  // list of [r, g, b]
    };

    // `extra`: further options, e.g. {"--pinmap", "DEV20", "--led-count", "20"}.
    explicit LiveLumora(const std::vector<std::string>& extra = {}) : viewer_(free_udp_port()) {
        if (!fs::exists(built_program("Lumora"))) return;
        const fs::path exe = install_program(root_.path(), "Lumora");
        tcp_port_ = free_tcp_port();
        auto env = clean_env();
        env["LUMORA_EMULATOR_PORT"] = std::to_string(viewer_.port());
        std::vector<std::string> argv = {exe.string(), "--no-tray", "--driver-port", "emulator", "--port",
                                         std::to_string(tcp_port_)};
        argv.insert(argv.end(), extra.begin(), extra.end());
        service_ = std::make_unique<Process>(argv, env, root_.path());
        ready_ = wait_for_tcp(tcp_port_, std::chrono::seconds(5));
        reader_ = std::thread([this] {
            while (!stop_) {
                const auto datagram = viewer_.receive(std::chrono::milliseconds(50));
                if (!datagram) continue;
                const JsonLoad f = parse_json_text(*datagram);
                if (!f.ok || !f.value.contains("pixels")) continue;
                std::scoped_lock lock(mutex_);
                frames_.push_back({std::chrono::steady_clock::now(), f.value["pixels"]});
            }
        });
    }
    ~LiveLumora() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    LiveLumora(const LiveLumora&) = delete;
    LiveLumora& operator=(const LiveLumora&) = delete;

    static bool built() { return fs::exists(built_program("Lumora")); }
    bool ready() const { return ready_; }
    int port() const { return tcp_port_; }
    std::string output() const { return service_ ? service_->out() + service_->err() : std::string(); }

    std::vector<Frame> frames() const {
        std::scoped_lock lock(mutex_);
        return frames_;
    }
    std::size_t frame_count() const {
        std::scoped_lock lock(mutex_);
        return frames_.size();
    }
    // Waits until a frame after the first `after` frames satisfies `pred`;
    // that frame, or null after the time-out (generous by default: the wait
    // ends with the frame, and a loaded machine can hold a frame for seconds).
    template <class Pred>
    json wait_for_frame(std::size_t after, Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            {
                std::scoped_lock lock(mutex_);
                for (std::size_t i = after; i < frames_.size(); ++i)
                    if (pred(frames_[i].pixels)) return frames_[i].pixels;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < deadline);
        return nullptr;
    }

private:
    TempDir root_;
    UdpListener viewer_;
    int tcp_port_ = 0;
    std::unique_ptr<Process> service_;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Frame> frames_;
    std::thread reader_;
};

}  // namespace vx::testing
