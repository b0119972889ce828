// The running service loses its board and takes it up again once it is back.

#include "pty_board.hpp"

#include "vx/json_io.hpp"
#include "vx/tcp_request.hpp"
#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <future>

namespace vx::lumora {
namespace {

using testing::PtyBoard;
namespace fs = std::filesystem;

std::optional<json> ping(int port) {
    const auto r = tcp_request("127.0.0.1", port, R"({"command": "PING"})", Seconds(1), true, Seconds(2));
    if (!r.ok) {
        return std::nullopt;
    }
    auto parsed = parse_json_text(r.reply);
    if (!parsed.ok) {
        return std::nullopt;
    }
    return parsed.value;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(LumoraBoardLoss, ServiceSurvivesAndReconnectsWhenTheBoardIsBack) {
    if (!fs::exists(testing::build_root() / "Lumora")) {
        GTEST_SKIP() << "Lumora is not built";
    }
    testing::TempDir root;
    const auto program = testing::install_program(root.path(), "Lumora");
    auto board = std::make_unique<PtyBoard>();
    const std::string port = board->port();
    const int tcp = testing::free_tcp_port();
    auto env = testing::clean_env();
    env["ARCADE_DRIVER_CONNECT_DELAY"] = "0";
    testing::Process lumora({program.string(), "--no-tray", "--port", std::to_string(tcp), "--driver-port", port},
                            env, root.path());
    ASSERT_TRUE(testing::wait_for_tcp(tcp, std::chrono::seconds(5))) << lumora.out() << lumora.err();
    ASSERT_TRUE(board->read_frame(std::chrono::seconds(3))) << lumora.out();

    // Unplug, then plug a board in under the same device name: terminals are
    // numbered lowest free first, so hold on to lower numbers until it comes.
    // The number is free only once the service has let go of the lost
    // terminal, which it does when its next write fails.
    board->unplug();
    ASSERT_TRUE(lumora.wait_for_output("[Driver] Serial write failed: ", std::chrono::seconds(3))) << lumora.out();
    std::vector<std::unique_ptr<PtyBoard>> others;
    board.reset();
    for (int i = 0; i < 64 && !board; ++i) {
        auto candidate = std::make_unique<PtyBoard>();
        if (candidate->port() == port) {
            board = std::move(candidate);
        } else {
            others.push_back(std::move(candidate));
        }
    }
    others.clear();
    if (!board) {
        GTEST_SKIP() << port << " was taken by another program";
    }

    // The render loop's next write fails on the lost terminal; it reopens the
    // port within its reconnect pause and the frames come again.
    std::optional<std::vector<std::uint8_t>> frame;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (!frame && std::chrono::steady_clock::now() < deadline) {
        frame = board->read_frame(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(frame) << lumora.out();
    EXPECT_EQ(frame->size(), 57u);
    EXPECT_TRUE(lumora.running());
    EXPECT_EQ(count_of(lumora.out(), "[Driver] Opened " + port + " @ 230400"), 2) << lumora.out();

    // Keep reading so the service never waits on a full terminal buffer.
    auto reply = std::async(std::launch::async, [tcp] { return ping(tcp); });
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        board->read_frame(std::chrono::milliseconds(100));
    }
    const auto status = reply.get();
    ASSERT_TRUE(status) << lumora.out();
    EXPECT_EQ((*status)["driver_connected"], true) << dump_wire(*status);
}

}  // namespace
}  // namespace vx::lumora
