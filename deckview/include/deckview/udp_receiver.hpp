#pragma once
// The viewer's receive thread: one IPv4 datagram socket bound to host:port,
// a 0.3 s receive time-out so that a stop request is seen promptly, and every
// well-formed frame handed to a sink in arrival order.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "deckview/viewer_frame.hpp"
#include "deckview/viewer_log.hpp"

namespace vx {

inline constexpr int RECEIVE_TIMEOUT_MS = 300;
inline constexpr size_t MAX_DATAGRAM = 262144;
inline constexpr long long FRAMES_PER_LOG_LINE = 120;

class UdpReceiver {
public:
    // The sink runs on the receive thread; it must only hand the frame on.
    using FrameSink = std::function<void(const ViewerFrame&)>;

    UdpReceiver(std::string host, int port, ViewerLog& log, FrameSink sink);
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    void start();
    void request_stop() { stop_.store(true); }
    // Waits for the thread; returns within the receive time-out after a stop request.
    void join();

    long long frames_received() const { return received_.load(); }
    bool bound() const { return bound_.load(); }
    bool finished() const { return finished_.load(); }

private:
    void _udp_loop();
    void receive_until_stopped();

    std::string host_;
    int port_;
    ViewerLog& log_;
    FrameSink sink_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> bound_{false};
    std::atomic<bool> finished_{false};
    std::atomic<long long> received_{0};
    std::thread thread_;
};

}  // namespace vx
