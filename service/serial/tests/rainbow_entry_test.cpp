// The rainbow self-test run in-process against a pseudo-terminal board.

#include "pty_board.hpp"

#include "lumora/rainbow_check.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vx::lumora {
namespace {

using testing::PtyBoard;
using testing::ScopedEnv;
using Bytes = std::vector<std::uint8_t>;

// The switches are members, so they are in place before each test body builds a driver and are
// undone after it. Without them the caller's own environment could disable the driver or add a
// settle delay.
class RainbowEntry : public ::testing::Test {
protected:
    ScopedEnv no_delay{"ARCADE_DRIVER_CONNECT_DELAY", "0"};
    ScopedEnv enabled{"ARCADE_DRIVER_DISABLE", std::nullopt};
};

// Each segment spans 85 positions and moves two channels by 3 per step. At 84 red has reached 84 *
// 3 = 252 and green has dropped to 3; at 85 the next segment starts at full red. The pairs 84/85
// and 169/170 pin both boundaries.
TEST(Wheel, ThreeSegments) {
    EXPECT_EQ(wheel(0), (vx::Rgb{0, 255, 0}));
    EXPECT_EQ(wheel(84), (vx::Rgb{252, 3, 0}));
    EXPECT_EQ(wheel(85), (vx::Rgb{255, 0, 0}));
    EXPECT_EQ(wheel(169), (vx::Rgb{3, 0, 252}));
    EXPECT_EQ(wheel(170), (vx::Rgb{0, 0, 255}));
    EXPECT_EQ(wheel(254), (vx::Rgb{0, 252, 3}));
}

TEST_F(RainbowEntry, PassesWithRainbowFramesThenBlack) {
    PtyBoard board;
    ::testing::internal::CaptureStdout();
    // The self-test runs on its own thread because the board has to be read while frames are being
    // written.
    auto result = std::async(std::launch::async, [&] {
        // Asks for 0.2 s, yet the output below says 0.5s: shorter runs are raised to half a
        // second.
        return run_rainbow_test({board.port(), std::nullopt, 17, 0.2});
    });
    std::vector<Bytes> frames;
    // Frames come about 30 ms apart, so 700 ms of silence means the run is over and the loop ends.
    while (auto f = board.read_frame(std::chrono::milliseconds(700))) {
        frames.push_back(*f);
    }
    const int code = result.get();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.rfind("[Lumora] TEST: rainbow (0.5s) on " + board.port() + "\n", 0), 0u) << out;
    EXPECT_NE(out.find("[Lumora] TEST_OK\n"), std::string::npos) << out;

    // About 0.5 s at one frame per 30 ms, the last one all black.
    ASSERT_GE(frames.size(), 5u);
    EXPECT_LE(frames.size(), 20u);
    for (const auto& f : frames) {
        // Six header bytes plus three for each of 17 LEDs.
        ASSERT_EQ(f.size(), 57u);
    }
    EXPECT_EQ(Bytes(frames.back().begin() + 6, frames.back().end()), Bytes(51, 0));
    // First frame: t = 0, LED i at wheel position 10 i; LED 16 (position 160) goes out green, red, blue.
    const auto& first = frames.front();
    for (int i = 0; i < 17; ++i) {
        const auto c = wheel(i * 10);
        // LEDs 0 to 15 go out as blue, red, green, so wheel(0), pure green, arrives as 0, 0, 255.
        // The last LED has its own channel order.
        const Bytes expected = i == 16 ? Bytes{std::uint8_t(c[1]), std::uint8_t(c[0]), std::uint8_t(c[2])}
                                       : Bytes{std::uint8_t(c[2]), std::uint8_t(c[0]), std::uint8_t(c[1])};
        EXPECT_EQ(Bytes(first.begin() + 6 + 3 * i, first.begin() + 9 + 3 * i), expected) << "LED " << i;
    }
    // Second frame: t = 0.2 moves every LED one wheel step on.
    const auto c = wheel(1);
    EXPECT_EQ(Bytes(frames[1].begin() + 6, frames[1].begin() + 9),
              (Bytes{std::uint8_t(c[2]), std::uint8_t(c[0]), std::uint8_t(c[1])}));
}

// A duration above the minimum is kept, as the 6.0s in the output shows. A port that cannot be
// opened gives a reason but no hint line.
TEST_F(RainbowEntry, NoConnectedDriverExitsTwoWithTheReason) {
    ::testing::internal::CaptureStdout();
    const int code = run_rainbow_test({std::string("/nonexistent/board"), std::nullopt, 17, 6.0});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_NE(out.find("[Lumora] TEST: rainbow (6.0s) on /nonexistent/board\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[Lumora] TEST_FAIL: driver not connected: could not open port /nonexistent/board: "),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("TEST_HINT"), std::string::npos) << out;
}

TEST_F(RainbowEntry, DisabledDriverFailsWithTheHint) {
    ScopedEnv disable{"ARCADE_DRIVER_DISABLE", "1"};
    ::testing::internal::CaptureStdout();
    // A negative duration is also raised to 0.5 s, and a missing port is printed as (auto).
    const int code = run_rainbow_test({std::nullopt, std::nullopt, 17, -3});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 2);
    EXPECT_EQ(out,
              "[Lumora] TEST: rainbow (0.5s) on (auto)\n"
              "[Lumora] TEST_FAIL: driver not connected: Driver disabled (ARCADE_DRIVER_DISABLE=1).\n"
              "[Lumora] TEST_HINT: Unset ARCADE_DRIVER_DISABLE or specify a valid serial port to enable hardware "
              "output.\n");
}

TEST_F(RainbowEntry, BoardLostMidTestExitsThree) {
    PtyBoard board;
    ::testing::internal::CaptureStdout();
    auto result = std::async(std::launch::async, [&] {
        // The 5 s run is longer than the 3 s wait below, so only an early stop after the lost
        // board can pass.
        return run_rainbow_test({board.port(), std::nullopt, 17, 5.0});
    });
    // Waiting for one frame proves the driver is connected and writing; unplugging sooner would
    // test a failed open, which exits with 2 instead of 3.
    ASSERT_TRUE(board.read_frame());
    board.unplug();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    const int code = result.get();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, 3) << out;
    EXPECT_NE(out.find("[Driver] Serial write failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("[Lumora] TEST_FAIL: serial write failed: \n"), std::string::npos) << out;
    EXPECT_EQ(out.find("TEST_OK"), std::string::npos);
}

}  // namespace
}  // namespace vx::lumora
