// The driver against a pseudo-terminal that plays the LED board.

#include "fake_hooks.hpp"
#include "pty_board.hpp"

#include "lumora/arcade_driver.hpp"
#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace vx::lumora {
namespace {

using testing::FakeWorld;
using testing::PtyBoard;
using testing::ScopedEnv;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The settle delay is set to zero so that a test sees a recorded sleep only when it asks for one.
// World outlives the drivers in the test bodies, which matters because their hooks point into it.
class DriverOnPty : public ::testing::Test {
protected:
    ScopedEnv no_delay{"ARCADE_DRIVER_CONNECT_DELAY", "0"};
    ScopedEnv enabled{"ARCADE_DRIVER_DISABLE", std::nullopt};
    FakeWorld world;
};

TEST_F(DriverOnPty, OpensTheBoardAndSendsOneFramePerShow) {
    PtyBoard board;
    Arcade driver(board.port(), std::nullopt, 17, world.hooks());
    ASSERT_TRUE(driver.is_connected()) << driver.last_error().value_or("");
    EXPECT_EQ(driver.mode(), "SERIAL");
    EXPECT_EQ(driver.ser(), board.port());
    EXPECT_EQ(driver.last_port(), board.port());
    // No rate was given, so this is the driver's default.
    EXPECT_EQ(driver.baud(), 230400);
    EXPECT_FALSE(driver.last_error().has_value());
    EXPECT_EQ(world.lines, std::vector<std::string>{"[Driver] Opened " + board.port() + " @ 230400"});

    driver.set(0, {0, 255, 0});
    driver.set(16, {0, 255, 0});
    // Values outside 0 to 255 are accepted by set and show up clamped in the frame: 300, -5, 12 is
    // sent as 12, 255, 0.
    driver.set(5, {300, -5, 12});
    driver.set(17, {9, 9, 9});   // outside the buffer: ignored
    driver.set(-1, {9, 9, 9});
    ASSERT_TRUE(driver.show());
    const auto frame = board.read_frame();
    ASSERT_TRUE(frame);
    // Six header bytes plus three for each of 17 LEDs.
    ASSERT_EQ(frame->size(), 57u);
    EXPECT_EQ(Bytes(frame->begin(), frame->begin() + 6), (Bytes{0x41, 0x64, 0x61, 0x00, 0x10, 0x45}));
    EXPECT_EQ(Bytes(frame->begin() + 6, frame->begin() + 9), (Bytes{0x00, 0x00, 0xFF}));
    // LED 5 starts at byte 6 + 3 * 5 = 21.
    EXPECT_EQ(Bytes(frame->begin() + 6 + 15, frame->begin() + 6 + 18), (Bytes{12, 255, 0}));
    // LED 16 is the last one here and is sent green, red, blue, so pure green puts 0xFF in the
    // first byte. LED 0 has the same colour with 0xFF in the third.
    EXPECT_EQ(Bytes(frame->begin() + 6 + 48, frame->end()), (Bytes{0xFF, 0x00, 0x00}));
    EXPECT_EQ(board.pending(), 0u) << "one frame per show, nothing else";

    driver.set_all({1, 2, 3});
    ASSERT_TRUE(driver.show());
    const auto all = board.read_frame();
    ASSERT_TRUE(all);
    for (int i = 0; i < 17; ++i) {
        // Colour 1, 2, 3 leaves as 3, 1, 2 on each LED except index 16, where it leaves as 2, 1,
        // 3.
        const Bytes expected = i == 16 ? Bytes{2, 1, 3} : Bytes{3, 1, 2};
        EXPECT_EQ(Bytes(all->begin() + 6 + 3 * i, all->begin() + 9 + 3 * i), expected) << i;
    }
}

TEST_F(DriverOnPty, FrameLengthFollowsTheLedCount) {
    for (int leds : {20, 32}) {
        PtyBoard board;
        Arcade driver(board.port(), 115200, leds, world.hooks());
        ASSERT_TRUE(driver.is_connected());
        EXPECT_EQ(driver.baud(), 115200);
        // Setting the last LED checks that the frame reaches the end of the buffer and that the
        // count is not fixed at 17.
        driver.set(leds - 1, {10, 20, 30});
        ASSERT_TRUE(driver.show());
        const auto frame = board.read_frame();
        ASSERT_TRUE(frame) << leds;
        EXPECT_EQ(frame->size(), 6u + 3u * leds);
        // For these small counts the low byte alone carries the count minus one: 19 or 31.
        EXPECT_EQ((*frame)[4], leds - 1);
        EXPECT_EQ(Bytes(frame->end() - 3, frame->end()), (Bytes{30, 10, 20}));
    }
}

TEST_F(DriverOnPty, UnusualBaudRateStillOpens) {
    PtyBoard board;
    // The termios table has no entry for 250000, so this rate has to be set by a separate system
    // call after the usual ones.
    Arcade driver(board.port(), 250000, 17, world.hooks());
    EXPECT_TRUE(driver.is_connected()) << driver.last_error().value_or("");
    EXPECT_EQ(driver.baud(), 250000);
}

TEST_F(DriverOnPty, DtrOffAndSettleDelayDoNotStopAPortWithoutModemLines) {
    ScopedEnv dtr{"ARCADE_DRIVER_DTR", "off"};
    // Five seconds are asked for, but the one sleep recorded below is 2.0, so the driver caps the
    // delay.
    ScopedEnv delay{"ARCADE_DRIVER_CONNECT_DELAY", "5"};
    PtyBoard board;
    // A pseudo-terminal has no modem lines, so switching DTR off cannot work on it; the port must
    // open all the same.
    Arcade driver(board.port(), std::nullopt, 17, world.hooks());
    ASSERT_TRUE(driver.is_connected());
    EXPECT_EQ(world.sleeps, std::vector<double>{2.0});
    ASSERT_TRUE(driver.show());
    EXPECT_TRUE(board.read_frame());
}

TEST_F(DriverOnPty, StalledBoardCostsAtMostTheWriteTimeOut) {
    // A board that reads nothing fills the terminal's buffers; a frame far
    // larger than them can only time out.
    PtyBoard board;
    // 200000 LEDs make a frame of 600006 bytes.
    Arcade driver(board.port(), std::nullopt, 200000, world.hooks());
    ASSERT_TRUE(driver.is_connected());
    // The time-out runs in real time, so it is measured with the steady clock and not with
    // world.now, which stands still.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(driver.show());
    const auto took = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the driver really waited for the board; the upper one leaves room
    // for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_EQ(world.lines.back(), "[Driver] Serial write failed: Write timeout");
    // A time-out counts as a lost connection, so the driver lets go of the port instead of
    // retrying on it.
    EXPECT_EQ(driver.mode(), "NONE");
}

TEST_F(DriverOnPty, RefusesWhatIsNotATerminalAndNeverWritesIt) {
    testing::TempDir dir;
    const fs::path file = dir / "not-a-port";
    testing::write_text(file, "keep me");
    // One path is a regular file and the other a character device that is no terminal, so checking
    // for a device file alone would not be enough.
    for (const std::string& path : {file.string(), std::string("/dev/null")}) {
        Arcade driver(path, std::nullopt, 17, world.hooks());
        EXPECT_FALSE(driver.is_connected()) << path;
        EXPECT_EQ(driver.mode(), "NONE");
        ASSERT_TRUE(driver.last_error()) << path;
        EXPECT_NE(driver.last_error()->find("not a serial device"), std::string::npos) << *driver.last_error();
        EXPECT_FALSE(driver.show());
    }
    // Opening a path by mistake must not change it: the text is still whole after the refused open
    // and the failed show.
    EXPECT_EQ(testing::read_text(file), "keep me");
    EXPECT_EQ(world.count_lines("[Driver] Serial Error: could not open port " + file.string()), 1);
}

TEST_F(DriverOnPty, ShowWithoutAConnectionWritesNothing) {
    // The constructor does not throw on a missing device; the failure is kept in last_error and
    // the object stays usable.
    Arcade driver(std::string("/nonexistent/board"), std::nullopt, 17, world.hooks());
    EXPECT_FALSE(driver.is_connected());
    EXPECT_EQ(driver.mode(), "NONE");
    EXPECT_FALSE(driver.ser());
    EXPECT_NE(driver.last_error().value_or("").find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(driver.show());
}

TEST_F(DriverOnPty, BoardThatGoesAwayIsReconnectedOnceBack) {
    testing::TempDir dir;
    // The driver knows the board by this link. A new pseudo-terminal may get another number, but
    // the name can stay the same.
    const fs::path link = dir / "board";
    auto board = std::make_unique<PtyBoard>();
    fs::create_symlink(board->port(), link);
    world.ports = {link.string()};

    Arcade driver(std::nullopt, std::nullopt, 17, world.hooks());
    ASSERT_TRUE(driver.is_connected());
    EXPECT_EQ(driver.ser(), link.string());

    board->unplug();
    // With the link gone the reconnect below finds no device, as after a real unplug.
    fs::remove(link);
    EXPECT_FALSE(driver.show());
    EXPECT_EQ(driver.mode(), "NONE");
    EXPECT_FALSE(driver.is_connected());
    EXPECT_FALSE(driver.last_error()) << "a write failure leaves the last error alone";
    EXPECT_EQ(world.count_lines("[Driver] Serial write failed: "), 1);

    // The lost write started no back-off, so this attempt runs at once and becomes the first
    // failure, with a wait of two seconds.
    EXPECT_FALSE(driver.reconnect(std::nullopt));
    EXPECT_EQ(driver.failure_count(), 1);
    EXPECT_DOUBLE_EQ(driver.next_attempt_at(), world.now + 2.0);

    board = std::make_unique<PtyBoard>();
    fs::create_symlink(board->port(), link);
    // The board is back, but only one of the two seconds has passed. The next step brings the
    // clock exactly to the due time.
    world.now += 1.0;
    EXPECT_FALSE(driver.reconnect(std::nullopt)) << "still inside the back-off";
    world.now += 1.0;
    ASSERT_TRUE(driver.reconnect(std::nullopt));
    EXPECT_EQ(driver.failure_count(), 0);
    driver.set(3, {7, 8, 9});
    ASSERT_TRUE(driver.show());
    const auto frame = board->read_frame();
    ASSERT_TRUE(frame);
    // LED 3 starts at byte 6 + 3 * 3 = 15, and 7, 8, 9 goes out as 9, 7, 8.
    EXPECT_EQ(Bytes(frame->begin() + 15, frame->begin() + 18), (Bytes{9, 7, 8}));
}

TEST_F(DriverOnPty, WriteFailuresPrintAtMostOncePerSecond) {
    testing::TempDir dir;
    const fs::path link = dir / "board";
    // The failure at 0.5 falls within a second of the printed one and stays silent. The one at 1.6
    // is measured from the last printed line, so it prints.
    const double gaps[] = {0.0, 0.5, 1.6};   // seconds after the first failure
    const int expected_lines[] = {1, 1, 2};
    const double start = world.now;

    // One driver carries the throttle: three boards, each unplugged under it.
    std::vector<std::unique_ptr<PtyBoard>> boards;
    auto plug_in = [&] {
        boards.push_back(std::make_unique<PtyBoard>());
        // On the first call there is no link yet, and fs::remove then just returns false.
        fs::remove(link);
        fs::create_symlink(boards.back()->port(), link);
    };
    plug_in();
    Arcade driver(link.string(), std::nullopt, 17, world.hooks());
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            plug_in();
            world.now = start + gaps[i];
            // The port is named explicitly, so no back-off can delay the reconnect and disturb the
            // timing under test.
            ASSERT_TRUE(driver.reconnect(link.string()));
        }
        boards.back()->unplug();
        EXPECT_FALSE(driver.show());
        EXPECT_EQ(world.count_lines("[Driver] Serial write failed: "), expected_lines[i]) << "failure " << i;
    }
}

}  // namespace
}  // namespace vx::lumora
