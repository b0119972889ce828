// Spacing of connection attempts, on a clock the test moves by hand.

#include "fake_hooks.hpp"
#include "pty_board.hpp"

#include "lumora/arcade_driver.hpp"
#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace vx::lumora {
namespace {

using testing::FakeWorld;
using testing::PtyBoard;
using testing::ScopedEnv;
namespace fs = std::filesystem;

// Each test starts with a device path that does not exist yet and makes the board appear by
// linking that path to a pseudo-terminal. Drivers are locals of the test bodies, so they are gone
// before world, whose address their hooks hold.
class Backoff : public ::testing::Test {
protected:
    ScopedEnv no_delay{"ARCADE_DRIVER_CONNECT_DELAY", "0"};
    ScopedEnv enabled{"ARCADE_DRIVER_DISABLE", std::nullopt};
    testing::TempDir dir;
    fs::path link = dir / "board";
    FakeWorld world;
};

TEST_F(Backoff, AutomaticAttemptsWaitTwoFourEightSixteenSeconds) {
    world.ports = {link.string()};
    // The constructor makes the first attempt itself, which is why the loop below starts at a
    // failure count of one.
    Arcade driver(std::nullopt, std::nullopt, 17, world.hooks());
    ASSERT_FALSE(driver.is_connected());

    const double waits[] = {2, 4, 8, 16, 16, 16};
    for (int k = 0; k < 6; ++k) {
        ASSERT_EQ(driver.failure_count(), k + 1);
        const double due = driver.next_attempt_at();
        ASSERT_DOUBLE_EQ(due - world.now, waits[k]) << "after failure " << k + 1;
        // A hundredth of a second early, reconnect must return false without trying, and the
        // unchanged count proves that it did not try.
        world.now = due - 0.01;
        EXPECT_FALSE(driver.reconnect(std::nullopt));
        EXPECT_EQ(driver.failure_count(), k + 1) << "no attempt inside the back-off";
        world.now = due;
        // The last round leaves its due attempt unmade, so the wait that follows the sixth failure
        // is still running when the board is plugged in.
        if (k < 5) {
            EXPECT_FALSE(driver.reconnect(std::nullopt));
        }
    }

    // The board is there now, but an automatic attempt still waits its turn.
    PtyBoard board;
    fs::create_symlink(board.port(), link);
    const double due = driver.next_attempt_at();
    // The clock steps back half a second here, because the loop left it exactly at the due time.
    world.now = due - 0.5;
    EXPECT_FALSE(driver.reconnect(std::nullopt));
    world.now = due;
    ASSERT_TRUE(driver.reconnect(std::nullopt));
    // Success clears the count, so a later failure would begin again with the shortest wait.
    EXPECT_EQ(driver.failure_count(), 0);
    EXPECT_TRUE(driver.show());
}

TEST_F(Backoff, AnExplicitPortIsTriedAtOnceEveryTime) {
    Arcade driver(link.string(), std::nullopt, 17, world.hooks());
    // The clock stands still throughout, yet the count climbs 1, 2, 3: naming the port skips the
    // wait.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(driver.failure_count(), k);
        EXPECT_FALSE(driver.reconnect(link.string()));
    }
    PtyBoard board;
    fs::create_symlink(board.port(), link);
    EXPECT_TRUE(driver.reconnect(link.string())) << "tried although the back-off runs";
}

TEST_F(Backoff, AnotherPortStartsTheCountAfresh) {
    world.ports = {link.string()};
    Arcade driver(std::nullopt, std::nullopt, 17, world.hooks());
    // Two seconds is exactly the wait after the first failure, so this attempt runs and brings the
    // count to two. The next wait would be four seconds.
    world.now += 2;
    driver.reconnect(std::nullopt);
    ASSERT_EQ(driver.failure_count(), 2);

    // The new path does not exist either. The attempt fails, but it counts as the first failure of
    // a new port.
    world.ports = {(dir / "other").string()};
    EXPECT_FALSE(driver.reconnect(std::nullopt));
    EXPECT_EQ(driver.last_port(), (dir / "other").string());
    EXPECT_EQ(driver.failure_count(), 1) << "tried at once although the old port's wait had not passed";
}

TEST_F(Backoff, NoListedPortWaitsTenSeconds) {
    if (is_wsl()) {
        GTEST_SKIP() << "under WSL the driver falls back to COM3";
    }
    // The fake world lists no ports, so there is nothing to open and the wait is a flat ten
    // seconds instead of the two that follow a first failed open.
    Arcade driver(std::nullopt, std::nullopt, 17, world.hooks());
    EXPECT_EQ(driver.last_error(), "No serial ports detected.");
    EXPECT_EQ(driver.last_hint(),
              "Specify --driver-port (e.g. /dev/ttyACM0 or /dev/ttyUSB0) or leave Lumora disconnected.");
    EXPECT_FALSE(driver.last_port());
    EXPECT_EQ(driver.failure_count(), 1);
    EXPECT_DOUBLE_EQ(driver.next_attempt_at() - world.now, 10.0);
    // Finding no port is kept in last_error and last_hint and is not printed to the console.
    EXPECT_TRUE(world.lines.empty());
}

TEST_F(Backoff, OpenErrorsArePrintedOnlyWhenNewOrTenSecondsOld) {
    Arcade driver(link.string(), std::nullopt, 17, world.hooks());
    const std::string line = "[Driver] Serial Error: " + driver.last_error().value_or("?");
    EXPECT_EQ(world.lines, std::vector<std::string>{line});
    // The first failure was printed at 1000. The repeats at 1001, 1005 and 1010 stay silent, since
    // exactly ten seconds is not yet more than ten.
    for (double t : {1.0, 5.0, 10.0}) {
        world.now = 1000.0 + t;
        driver.reconnect(link.string());
    }
    EXPECT_EQ(world.count_lines("[Driver] Serial Error: "), 1);
    const std::string other = (dir / "other").string();
    driver.reconnect(other);
    EXPECT_EQ(world.count_lines("[Driver] Serial Error: "), 2) << "a different failure prints at once";
    // Only half a second has passed, but the last printed failure was for the other path, so this
    // one counts as new.
    world.now = 1010.5;
    driver.reconnect(link.string());
    EXPECT_EQ(world.count_lines("[Driver] Serial Error: "), 3);
    // This is 10.5 seconds after the same failure was last printed, just past the limit.
    world.now = 1021.0;
    driver.reconnect(link.string());
    EXPECT_EQ(world.count_lines("[Driver] Serial Error: "), 4) << "the same failure again after more than 10 s";
}

// A permission failure needs a terminal device we may not open: /dev/tty0
// belongs to root alone. As root the check runs in a child that drops to
// "nobody" first; the device is never opened either way.
TEST_F(Backoff, PermissionFailureWaitsThirtySecondsAndHintsOnce) {
    const char* device = "/dev/tty0";
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit on each path, so it does not run the destructors and exit
    // handlers it inherited. Otherwise it would remove the parent's temporary directory.
    if (pid == 0) {
        ::close(pipe_fds[0]);
        // The group has to change first, because after setuid the process no longer has the right
        // to change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(77);
        }
        // Exit code 77 tells the parent to skip: still root, a device that can be opened, or a
        // refusal for some other reason than EACCES.
        if (::geteuid() == 0 || ::access(device, R_OK | W_OK) == 0 || errno != EACCES) {
            ::_exit(77);
        }
        // Memory is not shared after the fork, so the child uses its own world and sends what it
        // saw back through the pipe as text.
        FakeWorld child;
        Arcade driver(std::string(device), std::nullopt, 17, child.hooks());
        // A second failure one second later shows two things: the thirty seconds count from the
        // latest attempt, and the hint is not printed again.
        child.now += 1;
        driver.reconnect(std::string(device));
        std::string report = std::to_string(driver.next_attempt_at() - child.now) + "\n" +
                             driver.last_hint().value_or("") + "\n";
        for (const auto& l : child.lines) {
            report += l + "\n";
        }
        if (::write(pipe_fds[1], report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
            ::_exit(1);
        }
        ::_exit(driver.is_connected() ? 1 : 0);
    }
    ::close(pipe_fds[1]);
    std::string report;
    char buf[1024];
    // Reading ends when the last write end closes, which is why the parent closed its own copy
    // first. It drains the pipe before waitpid so that a child with a long report cannot block on
    // a full pipe.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) {
        report.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "cannot make " << device << " inaccessible here";
    }
    ASSERT_EQ(WEXITSTATUS(status), 0) << report;
    const std::string hint =
        "Permission denied. Add your user to the 'dialout' group and re-login (sudo usermod -aG dialout $USER).";
    const std::string hint_line =
        "[Driver] Hint: add your user to the 'dialout' group and re-login (e.g. sudo usermod -aG dialout $USER).";
    // The first line of the report is the remaining wait, and std::to_string writes a double with
    // six decimals.
    EXPECT_EQ(report.substr(0, report.find('\n')), "30.000000");
    EXPECT_NE(report.find("\n" + hint + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find("[Driver] Serial Error: could not open port /dev/tty0: Permission denied"),
              std::string::npos)
        << report;
    // Finding the line once and then searching on from just behind that spot shows that it appears
    // exactly once.
    const auto first = report.find(hint_line);
    ASSERT_NE(first, std::string::npos) << report;
    EXPECT_EQ(report.find(hint_line, first + 1), std::string::npos) << "the hint is printed once per driver";
}

}  // namespace
}  // namespace vx::lumora
