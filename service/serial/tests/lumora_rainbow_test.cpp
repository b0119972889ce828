// "Lumora --test-rainbow" as the operator runs it, against a pseudo-terminal
// that plays the LED board.

#include "pty_board.hpp"

#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vx::lumora {
namespace {

using testing::PtyBoard;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// Each test starts the real program from a copy installed in a temporary directory, and judges it
// by its exit code, its output and the bytes that reach the pseudo-terminal.
class LumoraRainbow : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test goes on with an empty
        // program path.
        if (!fs::exists(testing::build_root() / "Lumora")) {
            GTEST_SKIP() << "Lumora is not built";
        }
        program = testing::install_program(root.path(), "Lumora");
    }

    std::vector<std::string> args(const std::string& port, std::vector<std::string> extra = {}) const {
        std::vector<std::string> argv{program.string(), "--test-rainbow", "--test-seconds", "0.5",
                                      "--no-tray", "--driver-port", port};
        // The extra arguments go last so that they can override the ones above: a second
        // "--test-seconds" replaces the 0.5.
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    testing::TempDir root;
    fs::path program;
};

TEST_F(LumoraRainbow, PassesWithWholeFramesForEachLedCount) {
    struct Case {
        std::vector<std::string> extra;
        int leds;
        Bytes header;
    };
    // The three cases reach the LED count in different ways: the default, a plain number, and a
    // pin map that brings its own count of 32.
    const Case cases[] = {
        {{}, 17, {0x41, 0x64, 0x61, 0x00, 0x10, 0x45}},
        {{"--led-count", "20"}, 20, {0x41, 0x64, 0x61, 0x00, 0x13, 0x46}},
        {{"--pinmap", "DEV32"}, 32, {0x41, 0x64, 0x61, 0x00, 0x1F, 0x4A}},
    };
    for (const auto& c : cases) {
        PtyBoard board;
        testing::Process lumora(args(board.port(), c.extra), testing::clean_env(), root.path());
        std::vector<Bytes> frames;
        // Frames are read while the program runs, so its writes do not stall on a full terminal
        // buffer. The loop ends at the first all-black frame, or when three seconds pass without
        // one arriving.
        while (auto f = board.read_frame(std::chrono::milliseconds(3000))) {
            frames.push_back(*f);
            // The six header bytes are left out of the comparison, since they are not zero even in
            // a black frame.
            if (Bytes(f->begin() + 6, f->end()) == Bytes(3 * c.leds, 0)) {
                break;   // the closing black frame
            }
        }
        const auto code = lumora.wait(std::chrono::seconds(5));
        ASSERT_EQ(code, 0) << lumora.out() << lumora.err();
        EXPECT_NE(lumora.out().find("[Lumora] TEST: rainbow (0.5s) on " + board.port()), std::string::npos)
            << lumora.out();
        EXPECT_NE(lumora.out().find("[Lumora] TEST_OK"), std::string::npos) << lumora.out();
        // Half a second with a 30 ms pause per frame allows about sixteen frames, so three is a
        // low bar that a slow machine can still meet.
        ASSERT_GE(frames.size(), 3u) << c.leds;
        for (const auto& f : frames) {
            ASSERT_EQ(f.size(), 6u + 3u * c.leds);
            EXPECT_EQ(Bytes(f.begin(), f.begin() + 6), c.header);
        }
        // The first frame is the colour wheel at LED i * 10: LED 1 at position
        // 10 is (30, 225, 0), sent blue, red, green; LED 16 at position 160 is
        // (30, 0, 225), sent green, red, blue.
        EXPECT_EQ(Bytes(frames[0].begin() + 9, frames[0].begin() + 12), (Bytes{0, 30, 225}));
        // LED 16 starts at byte 6 + 3 * 16 = 54. Its bytes equal those of LED 1 although the
        // colours differ, because the two are sent in different orders.
        EXPECT_EQ(Bytes(frames[0].begin() + 54, frames[0].begin() + 57), (Bytes{0, 30, 225}));
        // The reading loop can also end by its time-out, so the last frame is checked for black
        // here.
        EXPECT_EQ(Bytes(frames.back().begin() + 6, frames.back().end()), Bytes(3 * c.leds, 0));
        // Nothing may follow the black frame; it is the last thing sent before the port closes.
        EXPECT_EQ(board.pending(), 0u);
    }
}

// Only "/dev/..." names count as ports on the command line (anything else
// means automatic choice, which could pick a real port of this machine), so
// the missing board and the non-terminal both live under /dev.
TEST_F(LumoraRainbow, WithoutAConnectedDriverExitsTwo) {
    // The process id keeps the name from clashing with another run of the tests on the same
    // machine.
    const std::string missing = "/dev/vx-missing-board-" + std::to_string(::getpid());
    ASSERT_FALSE(fs::exists(missing));
    for (const std::string& port : {missing, std::string("/dev/null")}) {
        const auto result = testing::run(args(port), testing::clean_env(), std::chrono::seconds(10), root.path());
        EXPECT_EQ(result.exit_code, 2) << port << "\n" << result.out << result.err;
        // The line break is part of the search, so the port must end the line exactly as it was
        // given.
        EXPECT_NE(result.out.find("[Lumora] TEST: rainbow (0.5s) on " + port + "\n"), std::string::npos)
            << result.out;
        // The missing device and the non-terminal fail for different reasons, so only the
        // beginning they share is compared.
        EXPECT_NE(result.out.find("[Lumora] TEST_FAIL: driver not connected: could not open port " + port),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("TEST_OK"), std::string::npos);
    }
}

TEST_F(LumoraRainbow, BoardLostDuringTheTestExitsThree) {
    PtyBoard board;
    // Five seconds replace the 0.5 so that the test is still sending when the board goes.
    testing::Process lumora(args(board.port(), {"--test-seconds", "5"}), testing::clean_env(), root.path());
    // One frame must arrive first. It proves the driver was connected, since otherwise the program
    // would exit with 2 and not 3.
    ASSERT_TRUE(board.read_frame(std::chrono::seconds(3)));
    board.unplug();
    // The wait is shorter than the five seconds of the test, so a program that ignored the lost
    // board would still be running here.
    const auto code = lumora.wait(std::chrono::seconds(3));
    EXPECT_EQ(code, 3) << lumora.out() << lumora.err();
    // The driver reports the failure through its own print, and the self-test then adds its
    // verdict; both lines must be there.
    EXPECT_NE(lumora.out().find("[Driver] Serial write failed: "), std::string::npos) << lumora.out();
    EXPECT_NE(lumora.out().find("[Lumora] TEST_FAIL: serial write failed: "), std::string::npos) << lumora.out();
    EXPECT_EQ(lumora.out().find("TEST_OK"), std::string::npos);
}

}  // namespace
}  // namespace vx::lumora
