// The tray's menu, actions and status as TrayApp gives them to the toolkit,
// driven against a real StateManager in a temporary application root.

#include <gtest/gtest.h>

#include "lumora/tray_app.hpp"
#include "vx/app_paths.hpp"
#include "vx/json_io.hpp"
#include "vx_testing.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::lumora {
namespace {

using testing::TempDir;

// Holds only while the emulator's host and port variables are unset, which is why SetUp clears
// them.
const char* const EMULATOR_ITEM = "Trevlo Emulator (127.0.0.1:7789)";

// Runs each test on a real StateManager under its own temporary root. The platform callbacks read
// `ports` and `answer` when called, so a test may change them after start() and see the effect at
// the next menu or dialog.
class TrayAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The serial driver stays closed whatever ports this machine has, and
        // the emulator address keeps its defaults.
        ::setenv("ARCADE_DRIVER_DISABLE", "1", 1);
        ::unsetenv("LUMORA_EMULATOR_HOST");
        ::unsetenv("LUMORA_EMULATOR_PORT");
        // Set before start() creates the manager, so the test's settings are kept under the
        // temporary root.
        override_app_root_for_tests(root.path());
    }

    // Each test calls this itself, since the LED count and the initial port are constructor input
    // of the manager and differ between tests.
    void start(int led_count = 17, std::optional<std::string> port = std::nullopt) {
        StateManagerConfig c;
        c.config_port = testing::free_tcp_port();
        c.led_count = led_count;
        c.driver_port = std::move(port);
        mgr = std::make_unique<StateManager>(std::move(c));
        TrayPlatform p;
        p.list_ports = [this] { return ports; };
        p.ask_text = [this](const std::string& title, const std::string& prompt, const std::string& initial) {
            asked.push_back({title, prompt, initial});
            return answer;
        };
        // exit_process is left empty, so choosing Exit on `tray` ends the process for real; a test
        // that must survive Exit builds its own TrayApp.
        p.stop_icon = [this] { icon_stopped = true; };
        tray = std::make_unique<TrayApp>(*mgr, std::move(p));
    }

    // A file that cannot be loaded gives a null value rather than an empty object.
    json settings() const {
        const auto r = _safe_load_json(settings_file());
        return r.ok ? r.value : json();
    }

    struct Question {
        std::string title, prompt, initial;
    };

    // Members are destroyed in reverse order, and this order relies on it: `tray` goes before the
    // manager it refers to, and the manager before the temporary root.
    TempDir root;
    std::vector<TrayPort> ports;
    std::optional<std::string> answer;
    std::vector<Question> asked;
    bool icon_stopped = false;
    std::unique_ptr<StateManager> mgr;
    std::unique_ptr<TrayApp> tray;
};

// Separators become "---", so a single vector comparison checks the labels, their order and the
// grouping.
std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.kind == MenuEntry::Kind::Separator ? "---" : e.label);
    return out;
}

// The result refers into `entries`, so the caller's vector must stay alive while it is used. A
// missing label records a failure and returns an empty entry, which lets the test go on to its
// other checks.
const MenuEntry& entry(const std::vector<MenuEntry>& entries, const std::string& label) {
    for (const auto& e : entries)
        if (e.kind != MenuEntry::Kind::Separator && e.label == label) return e;
    ADD_FAILURE() << "no menu entry " << label;
    // Static, so the returned reference stays valid after the function ends.
    static const MenuEntry none;
    return none;
}

const std::vector<MenuEntry>& driver_menu(const std::vector<MenuEntry>& menu) {
    const MenuEntry& sub = entry(menu, "Driver Port");
    EXPECT_EQ(sub.kind, MenuEntry::Kind::Submenu);
    return sub.children;
}

// Calls the action directly, without the guard that the menu view puts around a click. The ASSERT
// leaves only this function, not the calling test.
void choose(const std::vector<MenuEntry>& entries, const std::string& label) {
    const MenuEntry& e = entry(entries, label);
    ASSERT_TRUE(e.action) << label;
    e.action();
}

TEST_F(TrayAppTest, MenuWithoutSerialPorts) {
    // Differs from the fixture's default of 17, so the tooltip check below shows that the count
    // comes from the configuration.
    start(20);
    const auto menu = tray->_menu_items();
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"STRESS: Plasma", "STRESS: Hyper Strobe", "---", "Test: Rainbow",
                                                      "LED Test: Walk RGBW", "All Lights Off", "---", "Driver Port",
                                                      "---", "Exit"}));
    const auto& sub = driver_menu(menu);
    EXPECT_EQ(labels(sub), (std::vector<std::string>{"Auto (first port)", EMULATOR_ITEM, "No serial ports detected",
                                                     "---", "Enter port...", "Reconnect driver"}));
    const MenuEntry& none = entry(sub, "No serial ports detected");
    EXPECT_FALSE(none.enabled);
    EXPECT_FALSE(none.radio);
    // No port was configured, and an empty port is what the automatic item's mark looks for.
    EXPECT_TRUE(entry(sub, "Auto (first port)").is_checked());
    EXPECT_TRUE(entry(sub, EMULATOR_ITEM).radio);
    EXPECT_FALSE(entry(sub, EMULATOR_ITEM).is_checked());

    // No driver yet: red, and the count the service runs with.
    const TrayView v = tray->status_view();
    EXPECT_FALSE(v.connected);
    EXPECT_EQ(v.colour, STATUS_RED);
    EXPECT_EQ(v.tooltip, "Lumora: No Hardware (20 LEDs)");
}

TEST_F(TrayAppTest, SerialPortItemsLabelsAndMarks) {
    ports = {{"/dev/ttyUSB0", "USB Serial"},
             {"/dev/ttyS0", "/DEV/TTYS0"},  // repeats the name: shown once
             {"   ", "nameless"},           // no device name: left out
             {"/dev/ttyACM0", "   "},
             {"COM3", "Communications Port (COM3)"}};
    start();
    const auto menu = tray->_menu_items();
    // Refers into the menu built above and is used again after both port changes; the menu is not
    // rebuilt, so a mark that moves must have been computed on request.
    const auto& sub = driver_menu(menu);
    EXPECT_EQ(labels(sub),
              (std::vector<std::string>{"Auto (first port)", EMULATOR_ITEM, "/dev/ttyUSB0 - USB Serial", "/dev/ttyS0",
                                        "/dev/ttyACM0", "COM3 - Communications Port (COM3)", "---", "Enter port...",
                                        "Reconnect driver"}));

    // Marks follow the service's port when asked, not when the menu was built,
    // and compare without regard to case.
    mgr->set_driver_port("/dev/TTYUSB0", false);
    EXPECT_TRUE(entry(sub, "/dev/ttyUSB0 - USB Serial").is_checked());
    EXPECT_FALSE(entry(sub, "Auto (first port)").is_checked());
    EXPECT_FALSE(entry(sub, "/dev/ttyS0").is_checked());

    choose(sub, "/dev/ttyS0");
    EXPECT_EQ(mgr->driver_port().value_or(""), "/dev/ttyS0");
    // The menu action also stores its choice, so the settings file has to agree with the manager's
    // own port.
    EXPECT_EQ(settings().value("driver_port", json()), "/dev/ttyS0");
    EXPECT_TRUE(entry(sub, "/dev/ttyS0").is_checked());
}

TEST_F(TrayAppTest, EmulatorItemSwitchesDriverAndWritesToken) {
    start();
    EXPECT_EQ(tray->status_view().tooltip, "Lumora: No Hardware (17 LEDs)");
    const auto menu = tray->_menu_items();
    choose(driver_menu(menu), EMULATOR_ITEM);

    const TrayView v = tray->status_view();
    // Connected although SetUp disabled the serial driver: the emulator does not depend on it.
    EXPECT_TRUE(v.connected);
    EXPECT_EQ(v.colour, STATUS_GREEN);
    EXPECT_EQ(v.tooltip, "Lumora: Trevlo Emulator (127.0.0.1:7789) (17 LEDs)");
    EXPECT_EQ(settings().value("driver_port", json()), "__TREVLO_EMULATOR__");
    EXPECT_TRUE(entry(driver_menu(menu), EMULATOR_ITEM).is_checked());
    EXPECT_FALSE(entry(driver_menu(menu), "Auto (first port)").is_checked());

    // Reconnect rebuilds on the same port and writes it again.
    merge_write_json_object(settings_file(), {{"driver_port", "COM9"}}, 2);
    // The file was just changed to COM9 behind the manager's back. Getting the token back shows
    // that Reconnect takes the port from the running service, not from the file, and writes it
    // again.
    choose(driver_menu(tray->_menu_items()), "Reconnect driver");
    EXPECT_EQ(settings().value("driver_port", json()), "__TREVLO_EMULATOR__");
    EXPECT_EQ(tray->status_view().colour, STATUS_GREEN);

    choose(driver_menu(tray->_menu_items()), "Auto (first port)");
    // The automatic choice is stored as an empty string; the key is not removed.
    EXPECT_EQ(settings().value("driver_port", json()), "");
    EXPECT_EQ(tray->status_view().tooltip, "Lumora: No Hardware (17 LEDs)");
}

TEST_F(TrayAppTest, AnimationItemsAndAllLightsOff) {
    start();
    const auto menu = tray->_menu_items();
    const struct {
        const char* label;
        const char* anim;
    } cases[] = {{"STRESS: Plasma", "PLASMA"},
                 {"STRESS: Hyper Strobe", "HYPER_STROBE"},
                 {"Test: Rainbow", "RAINBOW"},
                 {"LED Test: Walk RGBW", "LED_TEST"}};
    // The cases share one service, so from the second on each also shows that a new animation
    // replaces the running one.
    for (const auto& c : cases) {
        choose(menu, c.label);
        const json s = mgr->status_reply(true, false);
        EXPECT_EQ(s["mode"], "ANIMATION") << c.label;
        EXPECT_EQ(s["anim_type"], c.anim) << c.label;
    }

    // Leaves the animation for a game state with one LED set, so that All Lights Off has both a
    // mode and a colour to clear.
    ASSERT_TRUE(mgr->state_update("GAME", {{"P1_A", "#ff0000"}}, true));
    choose(menu, "All Lights Off");
    const json s = mgr->status_reply(true, false);
    EXPECT_EQ(s["mode"], "IDLE");
    EXPECT_TRUE(s["anim_type"].is_null());
    EXPECT_TRUE(s["leds"].empty());
}

TEST_F(TrayAppTest, PortDialog) {
    ports = {{"/dev/ttyUSB0", "USB Serial"}, {"/dev/ttyS0", ""}};
    // The cases run in order on one manager, each starting from the port the previous one left:
    // /dev/ttyS0 survives the cancel, then come the emulator token, the automatic choice twice and
    // /dev/ttyUSB0.
    const struct {
        std::optional<std::string> answer;
        std::optional<std::string> written;  // nothing: the settings are left alone
        std::string port;
    } cases[] = {
        {std::nullopt, std::nullopt, "/dev/ttyS0"},   // cancel
        {" emulator ", "__TREVLO_EMULATOR__", "__TREVLO_EMULATOR__"},
        {"ttyUSB0", "", ""},                          // not a port text: automatic choice
        {"auto", "", ""},
        {"/dev/ttyUSB0", "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    start(17, "/dev/ttyS0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.value_or("(cancel)"));
        // Read before the action runs, because the dialog must open with the port held at that
        // moment.
        const std::string before = mgr->driver_port().value_or("");
        // A marker that no case writes. It tells "not written" from "written with the same port":
        // after a cancel it is still there, while "auto" replaces it with an empty string.
        merge_write_json_object(settings_file(), {{"driver_port", "untouched"}}, 2);
        answer = c.answer;
        asked.clear();
        choose(driver_menu(tray->_menu_items()), "Enter port...");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Lumora - Driver Port");
        EXPECT_EQ(asked[0].initial, before);
        EXPECT_EQ(settings()["driver_port"], c.written.value_or("untouched"));
        EXPECT_EQ(mgr->driver_port().value_or(""), c.port);
    }
    // `asked` is cleared in each round, so this is the last case's question. The prompt lists bare
    // device names in port order, without the descriptions.
    EXPECT_EQ(asked[0].prompt,
              "Enter driver serial port (e.g. COM5, /dev/ttyUSB0) or 'emulator'.\n\n"
              "Detected: /dev/ttyUSB0, /dev/ttyS0\n\n"
              "Tip: type 'auto' to let Lumora pick first serial port.");
}

TEST(TrayPrompt, NamesAtMostTenPorts) {
    std::vector<TrayPort> many;
    // Eleven ports, one more than the prompt names.
    for (int i = 1; i <= 11; ++i) many.push_back({"COM" + std::to_string(i), "x"});
    const struct {
        std::vector<TrayPort> ports;
        std::string detected;
    } cases[] = {{{}, "Detected: (none)\n"},
                 {many, "Detected: COM1, COM2, COM3, COM4, COM5, COM6, COM7, COM8, COM9, COM10\n"}};
    // The line end inside the expected text makes the search strict: if COM11 were listed too,
    // COM10 would be followed by a comma and the text would not be found.
    for (const auto& c : cases) EXPECT_NE(driver_port_prompt(c.ports).find(c.detected), std::string::npos) << c.detected;
}

TEST_F(TrayAppTest, ExitStopsServiceThenEndsWithCodeZero) {
    start();
    TrayPlatform p;
    std::optional<int> code;
    // Both start at the failing value, so the checks below cannot pass unless the exit callback
    // really ran.
    bool running_at_exit = true, icon_stopped_at_exit = false;
    p.list_ports = [] { return std::vector<TrayPort>{}; };
    p.stop_icon = [this] { icon_stopped = true; };
    // Replaces the process exit, so control returns to the test. The state is sampled inside the
    // callback, which proves that the service was stopped and the icon removed before the exit,
    // not merely by the end.
    p.exit_process = [&](int c) {
        code = c;
        running_at_exit = mgr->running();
        icon_stopped_at_exit = icon_stopped;
    };
    // A second TrayApp on the fixture's manager, needed because `tray` keeps the real process
    // exit.
    TrayApp recorded(*mgr, std::move(p));
    choose(recorded._menu_items(), "Exit");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(running_at_exit);
    EXPECT_TRUE(icon_stopped_at_exit);
}

TEST_F(TrayAppTest, ExitEndsTheProcess) {
    // The threadsafe style runs the test binary anew for the child process; a plain fork would
    // carry over only the calling thread, and the service may have others.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start();
    EXPECT_EXIT(
        {
            choose(tray->_menu_items(), "Exit");
            std::exit(7);  // reached only when Exit returned
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vx::lumora
