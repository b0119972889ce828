#pragma once
// BSD sockets for the test helpers on both systems; the Windows build (under
// wine) gets them through Winsock, started on first use.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <cerrno>

namespace vx::testing {

#ifdef _WIN32
// Winsock has no SIGPIPE to avoid and no per-call non-blocking flag.
inline constexpr int SEND_NO_SIGNAL = 0;
inline constexpr int RECV_DONT_WAIT = 0;

inline int open_socket(int type) {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
    return static_cast<int>(::socket(AF_INET, type, 0));
}
inline void close_socket(int fd) { ::closesocket(static_cast<SOCKET>(fd)); }
inline int poll_sockets(pollfd* fds, unsigned long n, int timeout_ms) { return ::WSAPoll(fds, n, timeout_ms); }
inline void set_receive_timeout(int fd, int ms) {
    const DWORD t = static_cast<DWORD>(ms);
    ::setsockopt(static_cast<SOCKET>(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
}
inline bool would_block() { return WSAGetLastError() == WSAEWOULDBLOCK; }
#else
inline constexpr int SEND_NO_SIGNAL = MSG_NOSIGNAL;
inline constexpr int RECV_DONT_WAIT = MSG_DONTWAIT;

inline int open_socket(int type) { return ::socket(AF_INET, type, 0); }
inline void close_socket(int fd) { ::close(fd); }
inline int poll_sockets(pollfd* fds, unsigned long n, int timeout_ms) {
    return ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
}
inline void set_receive_timeout(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}
inline bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }
#endif

// True once `fd` has something to read (or an end) within the time.
inline bool wait_readable(int fd, int timeout_ms) {
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    return poll_sockets(&p, 1, timeout_ms) > 0;
}

}  // namespace vx::testing
