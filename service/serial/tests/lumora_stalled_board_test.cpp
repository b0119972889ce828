// The running service with a board that stops reading: every frame write
// runs into the write time-out, and status requests are still answered at once.

#include "pty_board.hpp"

#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"
#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vx::lumora {
namespace {

using namespace std::chrono_literals;
using testing::PtyBoard;
namespace fs = std::filesystem;

TEST(LumoraStalledBoard, PingIsAnsweredWhileWritesTimeOut) {
    if (!fs::exists(testing::build_root() / "Lumora")) GTEST_SKIP() << "Lumora is not built";
    testing::TempDir root;
    const auto program = testing::install_program(root.path(), "Lumora");
    PtyBoard board;  // never read: the terminal's buffer fills and writes stall
    const int tcp = testing::free_tcp_port();
    auto env = testing::clean_env();
    env["ARCADE_DRIVER_CONNECT_DELAY"] = "0";
    // Large frames fill the terminal's buffer within a fraction of a second.
    testing::Process lumora({program.string(), "--no-tray", "--port", std::to_string(tcp), "--driver-port",
                             board.port(), "--led-count", "1024"},
                            env, root.path());
    ASSERT_TRUE(testing::wait_for_tcp(tcp, 5s)) << lumora.out() << lumora.err();
    ASSERT_TRUE(tcp_request("127.0.0.1", tcp, R"({"command": "ANIMATION", "type": "RAINBOW"})", Seconds(1), true,
                            Seconds(1))
                    .ok);
    ASSERT_TRUE(lumora.wait_for_output("[Driver] Serial write failed: Write timeout", 5s)) << lumora.out();

    std::chrono::steady_clock::duration slowest{};
    int answered = 0;
    const auto until = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < until) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = tcp_request("127.0.0.1", tcp, R"({"command": "PING"})", Seconds(1), true, Seconds(1));
        slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
        if (r.ok && parse_json_text(r.reply).value["service"] == "Lumora") ++answered;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_GT(answered, 20);
    // A write time-out lasts 350 ms; a reply that waited for the board would show it.
    EXPECT_LT(slowest, 150ms) << lumora.out();
    EXPECT_EQ(lumora.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace vx::lumora
