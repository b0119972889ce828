/*
 * Opens TCP connections and, for a request, sends a payload and can collect the answer.
 * Connecting, writing and reading are asynchronous operations on an io_context local to the call,
 * which run_until drives on the caller's thread. Their handlers leave the outcome in local
 * variables and set a flag that ends the wait. A request connects, writes, closes its sending side
 * and then optionally reads; a failed connect, write or read ends it with an error text.
 */
#include "vx/tcp_request.hpp"

#include <array>
#include <functional>

#include <asio.hpp>

#ifdef _WIN32
#include <mstcpip.h>
#endif

namespace vx {

namespace {

using asio::ip::tcp;

std::chrono::steady_clock::duration to_steady(Seconds s) {
    // A negative time counts as zero, so the deadline has passed by the first check in run_until.
    if (s.count() < 0) s = Seconds(0);
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(s);
}

// Runs the context until `done` or the deadline; false on time-out.
bool run_until(asio::io_context& io, const bool& done, std::chrono::steady_clock::time_point deadline) {
    while (!done) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // A context that ran out of work stays stopped, and run_one_for would then return without
        // running a handler. One handler at a time lets the flag be checked in between.
        io.restart();
        io.run_one_for(deadline - now);
    }
    return true;
}

// Windows answers a refused connection by sending its SYN again, so a probe of a
// loopback port nobody listens on would take about two seconds to fail; with the
// retransmissions turned off it fails as soon as the refusal comes, as elsewhere.
// (Only for loopback: a SYN lost on a real network is still sent again.)
// A stack that does not know the option keeps its own behaviour.
void refuse_at_once(tcp::socket& sock) {
#ifdef _WIN32
    TCP_INITIAL_RTO_PARAMETERS rto{};
    rto.Rtt = TCP_INITIAL_RTO_UNSPECIFIED_RTT;
    rto.MaxSynRetransmissions = TCP_INITIAL_RTO_NO_SYN_RETRANSMISSIONS;
    DWORD returned = 0;
    WSAIoctl(sock.native_handle(), SIO_TCP_INITIAL_RTO, &rto, sizeof rto, nullptr, 0, &returned, nullptr,
             nullptr);
#else
    (void)sock;
#endif
}

bool connect_with_timeout(asio::io_context& io, tcp::socket& sock, const std::string& host, int port,
                          Seconds timeout, std::string& error) {
    // The deadline is set once, before the lookup, and shared by the addresses tried: with 3 s in
    // all and 2 s spent on the first address, the second has 1 s left.
    const auto deadline = std::chrono::steady_clock::now() + to_steady(timeout);
    asio::error_code ec;
    tcp::resolver resolver(io);
    auto endpoints = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    asio::error_code result = asio::error::host_not_found;
    for (const auto& entry : endpoints) {
        sock.close(ec);
        sock.open(entry.endpoint().protocol(), ec);
        if (ec) {
            result = ec;
            continue;
        }
        if (entry.endpoint().address().is_loopback()) refuse_at_once(sock);
        bool done = false;
        sock.async_connect(entry.endpoint(), [&](const asio::error_code& e) {
            result = e;
            done = true;
        });
        if (!run_until(io, done, deadline)) {
            // Closing cancels the pending connect. Its handler holds references to done and
            // result, so it gets its turn while these locals still exist.
            sock.close(ec);
            io.restart();
            io.run_for(std::chrono::milliseconds(50));  // let the cancelled handler run
            error = "timed out";
            return false;
        }
        if (!result) return true;
    }
    error = result.message();
    return false;
}

}  // namespace

bool tcp_probe(const std::string& host, int port, Seconds timeout, std::string* error) {
    asio::io_context io;
    tcp::socket sock(io);
    std::string err;
    const bool ok = connect_with_timeout(io, sock, host, port, timeout, err);
    if (error) *error = err;
    asio::error_code ec;
    sock.close(ec);
    return ok;
}

TcpResult tcp_request(const std::string& host, int port, const std::string& payload, Seconds connect_timeout,
                      bool want_reply, Seconds reply_timeout, std::size_t reply_limit) {
    TcpResult r;
    asio::io_context io;
    tcp::socket sock(io);
    if (!connect_with_timeout(io, sock, host, port, connect_timeout, r.error)) return r;

    asio::error_code ec;
    // The reply's time starts before the write, so both share it: of 5 s, a write that takes 1 s
    // leaves 4 s for reading. Without a reply, the write gets connect_timeout afresh.
    const auto deadline = std::chrono::steady_clock::now() + to_steady(want_reply ? reply_timeout : connect_timeout);
    bool done = false;
    asio::error_code werr;
    asio::async_write(sock, asio::buffer(payload), [&](const asio::error_code& e, std::size_t) {
        werr = e;
        done = true;
    });
    if (!run_until(io, done, deadline)) {
        sock.close(ec);
        r.error = "timed out";
        return r;
    }
    if (werr) {
        r.error = werr.message();
        return r;
    }
    r.sent = true;
    sock.shutdown(tcp::socket::shutdown_send, ec);
    if (!want_reply) {
        r.ok = true;
        sock.close(ec);
        return r;
    }

    std::array<char, 16384> buf{};
    bool eof = false;
    asio::error_code rerr;
    std::function<void()> read_more = [&] {
        sock.async_read_some(asio::buffer(buf), [&](const asio::error_code& e, std::size_t n) {
            r.reply.append(buf.data(), n);
            // The check follows the append, so the reply may end up longer than the limit: with a
            // limit of 100, a first read of 300 bytes keeps all 300 and still ends as ok. A limit
            // of 0 sets no bound.
            if (!e && reply_limit > 0 && r.reply.size() > reply_limit) {
                eof = true;
                return;
            }
            if (e) {
                if (e != asio::error::eof) rerr = e;
                eof = true;
                return;
            }
            read_more();
        });
    };
    read_more();
    if (!run_until(io, eof, deadline)) {
        sock.close(ec);
        io.restart();
        io.run_for(std::chrono::milliseconds(50));
        r.error = "timed out";
        return r;
    }
    if (rerr) {
        r.error = rerr.message();
        return r;
    }
    r.ok = true;
    sock.close(ec);
    return r;
}

}  // namespace vx
