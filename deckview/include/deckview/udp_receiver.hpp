#pragma once
// The viewer's receive thread: one IPv4 datagram socket bound to host:port,
// every well-formed frame handed to a sink in arrival order. It waits in a
// blocking receive, one system call per datagram; a stop request ends the
// wait at once, so the thread never keeps the program alive.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "deckview/viewer_frame.hpp"
#include "deckview/viewer_log.hpp"

namespace vx::deckview {

inline constexpr size_t MAX_DATAGRAM = 262144;
inline constexpr long long FRAMES_PER_LOG_LINE = 120;

// Reads datagrams into frames. The idle service sends the same bytes about 60
// times a second, so a datagram equal to the previous one reuses its frame
// instead of being decoded and parsed again.
class FrameDecoder {
public:
    // Nothing for a datagram that is no frame (see parse_viewer_frame).
    const std::optional<ViewerFrame>& decode(std::string_view datagram);
    // Datagrams decoded in full so far (repeats reuse the last result).
    long long parsed() const { return parsed_; }

private:
    std::string last_datagram_;
    std::optional<ViewerFrame> last_frame_;
    bool have_last_ = false;
    long long parsed_ = 0;
};

class UdpReceiver {
public:
    // The sink runs on the receive thread; it must only hand the frame on.
    using FrameSink = std::function<void(const ViewerFrame&)>;

    UdpReceiver(std::string host, int port, ViewerLog& log, FrameSink sink);
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    void start();
    // Safe from any thread; the receive thread leaves its wait at once.
    void request_stop();
    void join();

    long long frames_received() const { return received_.load(); }
    bool bound() const { return bound_.load(); }
    bool finished() const { return finished_.load(); }

private:
    struct Io;
    void _udp_loop();
    void receive_until_stopped();
    void handle_datagram(std::size_t size);

    std::string host_;
    int port_;
    ViewerLog& log_;
    FrameSink sink_;
    std::unique_ptr<Io> io_;
    FrameDecoder decoder_;  // receive thread only
    std::atomic<bool> stop_{false};
    std::atomic<bool> bound_{false};
    std::atomic<bool> finished_{false};
    std::atomic<long long> received_{0};
    std::thread thread_;
};

}  // namespace vx::deckview
