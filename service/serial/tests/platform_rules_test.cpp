// Port names, WSL detection and the environment switches of the driver.

#include "fake_hooks.hpp"
#include "pty_board.hpp"

#include "lumora/arcade_driver.hpp"
#include "vx_testing.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vx::lumora {
namespace {

using testing::FakeWorld;
using testing::PtyBoard;
using testing::ScopedEnv;

// COM numbers start at one and the device nodes at zero, so COM4 becomes /dev/ttyS3. The mapping
// needs windows false and wsl true; with both set the name stays COM4. Letter case does not matter
// for a name that maps, and surrounding blanks are dropped even when nothing maps. COM0, COM
// without digits and COM4x are not valid numbers and pass through unchanged.
TEST(PortNames, ComNamesMapToDeviceNodesOnlyUnderWsl) {
    struct Case {
        const char* port;
        bool windows;
        bool wsl;
        const char* expected;
    };
    const Case cases[] = {
        {"COM4", false, true, "/dev/ttyS3"},
        {"com1", false, true, "/dev/ttyS0"},
        {"  COM12 ", false, true, "/dev/ttyS11"},
        {"COM0", false, true, "COM0"},
        {"COM", false, true, "COM"},
        {"COM4x", false, true, "COM4x"},
        {"/dev/ttyUSB0", false, true, "/dev/ttyUSB0"},
        {"COM4", true, false, "COM4"},
        {"COM4", true, true, "COM4"},
        {"COM4", false, false, "COM4"},
        {" /dev/ttyACM0 ", false, false, "/dev/ttyACM0"},
        {"", false, true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_normalize_port(c.port, c.windows, c.wsl), c.expected)
            << "'" << c.port << "' windows=" << c.windows << " wsl=" << c.wsl;
    }
}

// Either variable with a non-empty value is enough; otherwise the text of the given kernel release
// file decides. A file that does not exist counts as not WSL.
TEST(PortNames, WslComesFromTheEnvironmentOrTheKernelRelease) {
    testing::TempDir dir;
    const auto plain = dir / "plain";
    const auto wsl_kernel = dir / "wsl";
    testing::write_text(plain, "6.1.0-18-amd64\n");
    testing::write_text(wsl_kernel, "5.15.153.1-Microsoft-standard-WSL2\n");
    // Both variables are cleared first, so the tests give the same answer when they themselves run
    // under WSL.
    ScopedEnv interop{"WSL_INTEROP", std::nullopt};
    ScopedEnv distro{"WSL_DISTRO_NAME", std::nullopt};

    EXPECT_FALSE(is_wsl(plain));
    EXPECT_TRUE(is_wsl(wsl_kernel));
    EXPECT_FALSE(is_wsl(dir / "missing"));
    {
        // Each block's ScopedEnv puts the variable back to unset at the closing brace, so the next
        // block again tests one variable alone.
        ScopedEnv empty{"WSL_DISTRO_NAME", ""};
        EXPECT_FALSE(is_wsl(plain)) << "an empty value does not count";
    }
    {
        ScopedEnv set{"WSL_DISTRO_NAME", "Debian"};
        EXPECT_TRUE(is_wsl(plain));
    }
    {
        ScopedEnv set{"WSL_INTEROP", "/run/WSL/1_interop"};
        EXPECT_TRUE(is_wsl(plain));
    }
}

TEST(PortNames, DriverUnderWslOpensAndReportsTheMappedName) {
    ScopedEnv distro{"WSL_DISTRO_NAME", "Debian"};
    // A disabled driver reports no port at all, so the switch has to be unset for last_port() to
    // show the mapped name.
    ScopedEnv enabled{"ARCADE_DRIVER_DISABLE", std::nullopt};
    FakeWorld world;
    // COM1 stands for /dev/ttyS0, which must not be touched by a test: check
    // the mapping on the name the driver reports, with a COM number far past
    // any real port (and never one this machine has).
    if (std::filesystem::exists("/dev/ttyS249")) {
        GTEST_SKIP() << "/dev/ttyS249 is a real port here";
    }
    // COM250 maps to ttyS249, one lower. The name is reported even though the port could not be
    // opened.
    Arcade driver(std::string("COM250"), std::nullopt, 17, world.hooks());
    EXPECT_EQ(driver.last_port(), "/dev/ttyS249");
    EXPECT_FALSE(driver.is_connected());
}

// ARCADE_DRIVER_DTR wins whenever it is set, even to an empty text: with "" and "0" the second
// variable is not consulted and DTR stays on. After trimming and ignoring case, 0, off, false and
// no switch it off; an unknown word such as "maybe" leaves it on.
TEST(DriverEnvironment, DtrFollowsTheFirstVariableThatIsSet) {
    struct Case {
        std::optional<std::string> arcade;
        std::optional<std::string> lumora;
        bool on;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true},
        {"Off", std::nullopt, false},
        {" 0 ", std::nullopt, false},
        {"FALSE", "1", false},
        {"no", std::nullopt, false},
        {"1", "0", true},
        {"", "0", true},
        {std::nullopt, "off", false},
        {std::nullopt, "yes", true},
        {"maybe", std::nullopt, true},
    };
    for (const auto& c : cases) {
        ScopedEnv a{"ARCADE_DRIVER_DTR", c.arcade};
        ScopedEnv l{"LUMORA_DRIVER_DTR", c.lumora};
        EXPECT_EQ(_dtr_wanted(), c.on) << c.arcade.value_or("<unset>") << " / " << c.lumora.value_or("<unset>");
    }
}

// The default of 0.2 s applies only when the variable is unset; an empty value gives 0. Values
// above 2 s are cut to 2.0, so "5" waits two seconds, while negative numbers, words and "nan" give
// no wait.
TEST(DriverEnvironment, SettleDelayIsCappedAndIgnoresBadValues) {
    struct Case {
        std::optional<std::string> value;
        double seconds;
    };
    const Case cases[] = {
        {std::nullopt, 0.2}, {"5", 2.0}, {"0.5", 0.5}, {" 1.25 ", 1.25}, {"0", 0.0},
        {"-1", 0.0},         {"soon", 0.0}, {"", 0.0}, {"nan", 0.0},     {"2.0", 2.0},
    };
    for (const auto& c : cases) {
        ScopedEnv delay{"ARCADE_DRIVER_CONNECT_DELAY", c.value};
        EXPECT_DOUBLE_EQ(_connect_delay_seconds(), c.seconds) << c.value.value_or("<unset>");
    }
}

// The switch is trimmed before it is compared, so " 1 " disables the driver. Both an automatic and
// a named port are tried, because each takes its own way to a device.
TEST(DriverEnvironment, DisabledDriverNeverTouchesAPort) {
    ScopedEnv disable{"ARCADE_DRIVER_DISABLE", " 1 "};
    FakeWorld world;
    PtyBoard board;
    const std::string error = "Driver disabled (ARCADE_DRIVER_DISABLE=1).";
    const std::string hint = "Unset ARCADE_DRIVER_DISABLE or specify a valid serial port to enable hardware output.";

    Arcade automatic(std::nullopt, std::nullopt, 17, world.hooks());
    Arcade given(board.port(), std::nullopt, 17, world.hooks());
    for (Arcade* d : {&automatic, &given}) {
        EXPECT_FALSE(d->is_connected());
        EXPECT_EQ(d->mode(), "NONE");
        EXPECT_EQ(d->last_error(), error);
        EXPECT_EQ(d->last_hint(), hint);
        EXPECT_FALSE(d->last_port());
        // Naming a working port explicitly does not get round the switch either.
        EXPECT_FALSE(d->reconnect(board.port()));
        EXPECT_FALSE(d->show());
    }
    // No port listing, no log line and no byte at the board: the driver stopped before it looked
    // for hardware, not after a failed attempt.
    EXPECT_EQ(world.listings, 0);
    EXPECT_TRUE(world.lines.empty());
    EXPECT_EQ(board.pending(), 0u);

    for (const char* not_one : {"0", "true", "11", ""}) {
        // Overrides the outer " 1 " for one pass. Only the exact text 1 disables, so "11" and
        // "true" do not.
        ScopedEnv value{"ARCADE_DRIVER_DISABLE", std::string(not_one)};
        EXPECT_FALSE(_driver_disabled()) << not_one;
    }
}

}  // namespace
}  // namespace vx::lumora
