#include "deckview/udp_receiver.hpp"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vx::deckview {

const std::optional<ViewerFrame>& FrameDecoder::decode(std::string_view datagram) {
    if (have_last_ && datagram == last_datagram_) return last_frame_;
    last_datagram_.assign(datagram);
    last_frame_ = parse_viewer_frame(datagram);
    have_last_ = true;
    ++parsed_;
    return last_frame_;
}

struct UdpReceiver::Io {
    asio::io_context io{1};
    asio::ip::udp::socket socket{io};
    asio::ip::udp::endpoint sender;
    std::vector<char> buffer = std::vector<char>(MAX_DATAGRAM);
    // Where a datagram reaches the bound socket; set once it is bound.
    std::mutex wake_mutex;
    std::optional<asio::ip::udp::endpoint> wake_at;
};

UdpReceiver::UdpReceiver(std::string host, int port, ViewerLog& log, FrameSink sink)
    : host_(std::move(host)), port_(port), log_(log), sink_(std::move(sink)), io_(std::make_unique<Io>()) {}

UdpReceiver::~UdpReceiver() {
    request_stop();
    join();
}

void UdpReceiver::start() {
    if (thread_.joinable()) return;
    log_.log("udp listener starting on " + host_ + ":" + std::to_string(port_));
    thread_ = std::thread([this] { _udp_loop(); });
}

void UdpReceiver::request_stop() {
    stop_.store(true);
    // The receive thread waits in a blocking receive (one system call per
    // datagram); an empty datagram of our own ends that wait at once. Before
    // the socket is bound there is nothing to wake: the thread sees the flag
    // right after binding.
    std::optional<asio::ip::udp::endpoint> at;
    {
        std::scoped_lock lock(io_->wake_mutex);
        at = io_->wake_at;
    }
    if (!at) return;
    asio::error_code ec;
    asio::ip::udp::socket waker(io_->io);
    waker.open(asio::ip::udp::v4(), ec);
    if (!ec) waker.send_to(asio::buffer("", 0), *at, 0, ec);
}

void UdpReceiver::join() {
    if (thread_.joinable()) thread_.join();
}

void UdpReceiver::_udp_loop() {
    const std::string where = host_ + ":" + std::to_string(port_);
    try {
        receive_until_stopped();
    } catch (const std::exception& e) {
        log_.log("udp listener failed on " + where, e);
    } catch (...) {
        log_.log("udp listener failed on " + where + " | unknown error");
    }
    {
        // The port may be someone else's once it is closed.
        std::scoped_lock lock(io_->wake_mutex);
        io_->wake_at.reset();
    }
    asio::error_code ignored;
    io_->socket.close(ignored);
    log_.log("udp listener stopped");
    finished_.store(true);
}

void UdpReceiver::receive_until_stopped() {
    using asio::ip::udp;
    asio::error_code ec;
    udp::resolver resolver(io_->io);
    const auto found = resolver.resolve(udp::v4(), host_, std::to_string(port_), udp::resolver::passive, ec);
    if (ec || found.empty())
        throw std::runtime_error("cannot resolve host '" + host_ + "': " + (ec ? ec.message() : "no address"));
    io_->socket.open(udp::v4());
    io_->socket.bind(found.begin()->endpoint());
    {
        // A socket bound to every address is woken through the loopback one.
        udp::endpoint at = io_->socket.local_endpoint();
        if (at.address().is_unspecified()) at.address(asio::ip::address_v4::loopback());
        std::scoped_lock lock(io_->wake_mutex);
        io_->wake_at = at;
    }
    log_.log("udp listener bound on " + host_ + ":" + std::to_string(port_));
    bound_.store(true);
    while (!stop_.load()) {
        const std::size_t n = io_->socket.receive_from(asio::buffer(io_->buffer), io_->sender, 0, ec);
        if (stop_.load()) return;
        // An error (a port-unreachable report, say) concerns one datagram
        // only: go on receiving.
        if (!ec) handle_datagram(n);
    }
}

void UdpReceiver::handle_datagram(std::size_t size) {
    const auto& frame = decoder_.decode(std::string_view(io_->buffer.data(), size));
    if (!frame) return;
    sink_(*frame);
    const long long count = received_.fetch_add(1) + 1;
    if (count % FRAMES_PER_LOG_LINE == 0) log_.log("udp frames received=" + std::to_string(count));
}

}  // namespace vx::deckview
