#include <gtest/gtest.h>

#include <asio.hpp>
#include <thread>

#include "vx/tcp_request.hpp"
#include "vx_testing.hpp"

using namespace vx;
using asio::ip::tcp;

TEST(TcpRequest, SendsHalfClosesAndReadsTheReplyToTheEnd) {
    asio::io_context io;
    tcp::acceptor acc(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = acc.local_endpoint().port();
    std::string received;
    std::thread server([&] {
        tcp::socket s(io);
        acc.accept(s);
        asio::error_code ec;
        char buf[1024];
        for (;;) {  // the client half-closes, so this read ends
            const size_t n = s.read_some(asio::buffer(buf), ec);
            received.append(buf, n);
            if (ec) break;
        }
        asio::write(s, asio::buffer(std::string("{\"ok\": true}")), ec);
    });
    const TcpResult r = tcp_request("127.0.0.1", port, "{\"command\": \"PING\"}", Seconds(0.5), true, Seconds(1.0));
    server.join();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(received, "{\"command\": \"PING\"}");
    EXPECT_EQ(r.reply, "{\"ok\": true}");
}

TEST(TcpRequest, RefusedAndSilentPeersReportErrors) {
    const vx::testing::ClosedTcpPort nobody;
    const int closed = nobody.port();
    TcpResult r = tcp_request("127.0.0.1", closed, "x", Seconds(0.5), false, Seconds(0.5));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
    EXPECT_FALSE(tcp_probe("127.0.0.1", closed, Seconds(0.3)));

    // A peer that accepts but never answers: the reply times out.
    asio::io_context io;
    tcp::acceptor acc(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = acc.local_endpoint().port();
    EXPECT_TRUE(tcp_probe("127.0.0.1", port, Seconds(0.3)));
    const auto t0 = std::chrono::steady_clock::now();
    r = tcp_request("127.0.0.1", port, "x", Seconds(0.5), true, Seconds(0.3));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "timed out");
    // The peer would keep silent for ever: only the reply's time-out ends the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, vx::testing::WAIT_BOUND);
}

TEST(TcpRequest, SentFlagAndReplyLimit) {
    // A peer that reads the request and then streams far more than the limit.
    asio::io_context io;
    tcp::acceptor acc(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = acc.local_endpoint().port();
    std::thread server([&] {
        tcp::socket s(io);
        acc.accept(s);
        asio::error_code ec;
        char buf[256];
        while (!ec) s.read_some(asio::buffer(buf), ec);  // until the half-close
        ec.clear();
        const std::string chunk(4096, 'x');
        for (int i = 0; i < 64 && !ec; ++i) asio::write(s, asio::buffer(chunk), ec);
    });
    TcpResult r = tcp_request("127.0.0.1", port, "{}", Seconds(0.5), true, Seconds(2.0), 10000);
    server.join();
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.sent);
    EXPECT_GT(r.reply.size(), 10000u);
    EXPECT_LT(r.reply.size(), 64u * 4096u);

    // Sent, but the reply never ends: not ok, yet the request went out.
    tcp::acceptor silent(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    r = tcp_request("127.0.0.1", silent.local_endpoint().port(), "x", Seconds(0.5), true, Seconds(0.2));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.sent);
    r = tcp_request("127.0.0.1", vx::testing::free_tcp_port(), "x", Seconds(0.5), true, Seconds(0.2));
    EXPECT_FALSE(r.sent);
}
