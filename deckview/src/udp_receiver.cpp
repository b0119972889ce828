#include "deckview/udp_receiver.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketHandle = SOCKET;
static constexpr SocketHandle NO_SOCKET = INVALID_SOCKET;
static int last_socket_error() { return WSAGetLastError(); }
static void close_socket(SocketHandle s) { closesocket(s); }
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
using SocketHandle = int;
static constexpr SocketHandle NO_SOCKET = -1;
static int last_socket_error() { return errno; }
static void close_socket(SocketHandle s) { ::close(s); }
#endif

namespace vx {

namespace {

[[noreturn]] void throw_socket_error(const std::string& what) {
    throw std::system_error(last_socket_error(), std::system_category(), what);
}

// Closes the socket however the loop is left.
struct SocketGuard {
    SocketHandle fd = NO_SOCKET;
    ~SocketGuard() {
        if (fd != NO_SOCKET) close_socket(fd);
    }
};

sockaddr_in resolve_ipv4(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found)
        throw std::runtime_error("cannot resolve host '" + host + "': " +
#ifdef _WIN32
                                 std::to_string(rc)
#else
                                 gai_strerror(rc)
#endif
        );
    sockaddr_in addr{};
    std::memcpy(&addr, found->ai_addr, sizeof addr);
    freeaddrinfo(found);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    return addr;
}

}  // namespace

UdpReceiver::UdpReceiver(std::string host, int port, ViewerLog& log, FrameSink sink)
    : host_(std::move(host)), port_(port), log_(log), sink_(std::move(sink)) {}

UdpReceiver::~UdpReceiver() {
    request_stop();
    join();
}

void UdpReceiver::start() {
    if (thread_.joinable()) return;
    log_.log("udp listener starting on " + host_ + ":" + std::to_string(port_));
    thread_ = std::thread([this] { _udp_loop(); });
}

void UdpReceiver::join() {
    if (thread_.joinable()) thread_.join();
}

void UdpReceiver::_udp_loop() {
    try {
        receive_until_stopped();
    } catch (const std::exception& e) {
        log_.log("udp listener failed on " + host_ + ":" + std::to_string(port_), e);
    } catch (...) {
    }
    log_.log("udp listener stopped");
    finished_.store(true);
}

void UdpReceiver::receive_until_stopped() {
#ifdef _WIN32
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
    SocketGuard sock;
    sock.fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (sock.fd == NO_SOCKET) throw_socket_error("socket");
    const sockaddr_in addr = resolve_ipv4(host_, port_);
    if (::bind(sock.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) throw_socket_error("bind");
    log_.log("udp listener bound on " + host_ + ":" + std::to_string(port_));
    bound_.store(true);

#ifdef _WIN32
    const DWORD timeout = RECEIVE_TIMEOUT_MS;
    setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
#else
    timeval timeout{};
    timeout.tv_usec = RECEIVE_TIMEOUT_MS * 1000;
    if (setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        throw_socket_error("setsockopt SO_RCVTIMEO");
#endif

    std::vector<char> buffer(MAX_DATAGRAM);
    while (!stop_.load()) {
        const auto n = ::recvfrom(sock.fd, buffer.data(), static_cast<int>(buffer.size()), 0, nullptr, nullptr);
        if (n < 0) continue;  // time-out or a passing error: look at the stop flag and go on
        const auto frame = parse_viewer_frame(std::string_view(buffer.data(), static_cast<size_t>(n)));
        if (!frame) continue;
        sink_(*frame);
        const long long count = received_.fetch_add(1) + 1;
        if (count % FRAMES_PER_LOG_LINE == 0) log_.log("udp frames received=" + std::to_string(count));
    }
}

}  // namespace vx
