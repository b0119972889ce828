// The service connection's widget-free rules: the status strip's text, the
// status cache, the live snapshot, the driver check's requests and the
// about box's system report.

#include "service_connection.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "about_info.hpp"
#include "fake_listener.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// Each block changes one set of inputs and compares the whole line, so the order of the parts and
// the bars between them are checked as well as the values.
TEST(StatusStrip, TextsAndColoursOfTheConnectionStates) {
    StatusStripInputs up;
    up.connected = true;
    up.client_port = "127.0.0.1:6006";
    up.status = json{{"driver_connected", true}, {"port", "COM4"}, {"state_updates", 120}, {"animation_updates", 3}};
    StatusStrip s = status_strip_text(up);
    EXPECT_EQ(s.text, "CONNECTED on COM4 | SU:120 AU:3 | Mode: IDLE");
    EXPECT_EQ(s.label_colour, "SUCCESS");

    StatusStripInputs hw = up;
    // The counters are missing here and are shown as 0. The port is trimmed, the error is cut at
    // its first line break, and the hint, whose words the error already holds, does not appear.
    hw.status = json{{"driver_connected", false}, {"port", "No Hardware"}, {"driver_port", " COM4 "},
                     {"driver_error", "could not open port\nsecond line"}, {"driver_hint", "open port"}};
    s = status_strip_text(hw);
    EXPECT_EQ(s.text, "CONNECTED (HW OFFLINE) on No Hardware | SU:0 AU:0 | Mode: IDLE | HW: COM4 | could not open port");
    EXPECT_EQ(s.port_colour, "DB");

    StatusStripInputs down;
    down.client_port = "127.0.0.1:6006";
    down.last_error = "Lumora not listening";
    // Just the file name of the target is added in brackets after the error, not its folder.
    down.last_target = "/opt/x/Lumora.exe";
    s = status_strip_text(down);
    EXPECT_EQ(s.text, "DISCONNECTED on 127.0.0.1:6006 | Mode: IDLE | LMR: Lumora not listening (Lumora.exe)");
    EXPECT_EQ(s.port_colour, "DANGER");
    // The error already names the program, in capitals, so the brackets are left out; the
    // comparison ignores case.
    down.last_error = "Lumora launch failed: LUMORA.EXE is busy";
    EXPECT_EQ(status_strip_text(down).text, "DISCONNECTED on 127.0.0.1:6006 | Mode: IDLE | LMR: Lumora launch failed: LUMORA.EXE is busy");
    // With automatic launch off the launch error is not shown, although it is still set in the
    // inputs.
    down.auto_launch = false;
    EXPECT_EQ(status_strip_text(down).text, "DISCONNECTED on 127.0.0.1:6006 | Mode: IDLE");

    StatusStripInputs odd = up;
    // A counter that is no number drops the whole SU and AU part, unlike a missing one, which
    // counts as 0. A status without "driver_connected" is not shown as offline hardware.
    odd.status = json{{"port", "COM4"}, {"state_updates", "many"}};
    EXPECT_EQ(status_strip_text(odd).text, "CONNECTED on COM4 | Mode: IDLE");

    Modes m;
    // Several modes can be on at once and one is shown: testing goes before diagnosis, and
    // diagnosis before attract.
    m.diag_mode = m.attract_active = true;
    EXPECT_EQ(status_mode_text(m), "DIAG");
    m.test_window_open = true;
    EXPECT_EQ(status_mode_text(m), "TESTING");
}

// Runs a real client against a listener in the test itself, so that the requests sent can be
// counted and the answers chosen. The listener is declared before the state, so the client is
// destroyed while the listener still exists.
class FakeService : public ::testing::Test {
protected:
    void SetUp() override {
        // The colours mix usable and unusable forms on purpose; the snapshot test below tells
        // which are kept.
        reply_ = json{{"service", "Lumora"}, {"driver_connected", false}, {"mode", "GAME"},
                      {"leds", {{"P1_A", "300,-5,7"}, {"P1_B", "12,34"}, {"P1_C", "#00ff10"}, {"P1_X", "#12345"},
                                {" ", "1,2,3"}, {"P2_A", json::array({1, 2, 3, 4})}}}};
        listener_.set_reply(reply_.dump());
        adapter::ArcadeOptions o;
        o.log = [](const std::string&) {};
        state_.service.cab = std::make_unique<adapter::Arcade>(listener_.port(), "127.0.0.1", o);
        ASSERT_TRUE(state_.service.cab->is_connected());
    }
    // The commands the fake service received (bare probes left out).
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const auto& c : listener_.connections()) {
            // A connection without any bytes holds no JSON, and parsing it would throw.
            if (c.bytes.empty()) continue;
            const json r = json::parse(c.bytes);
            std::string line = r.value("command", "");
            if (r.contains("driver_port")) line += " " + r["driver_port"].get<std::string>();
            out.push_back(line);
        }
        return out;
    }
    vx::testing::FakeListener listener_;
    json reply_;
    AppState state_;
    double now_ = 1000.0;
    // Reads the member at each call, so a test moves time on by adding to now_ and needs no real
    // waiting.
    Clock clock_ = [this] { return now_; };
};

TEST_F(FakeService, DriverCheckWakesThePortThenTheDriver) {
    state_.service.port = "/dev/ttyACM0";
    // The fixed answer says that the driver is not connected, so no step ends the check early and
    // the full sequence shows: the named port is tried first, then a reconnect without a port,
    // with a status query after each.
    EXPECT_FALSE(_ensure_hw_ready(state_, clock_));
    EXPECT_EQ(commands(), (std::vector<std::string>{"PING", "RECONNECT_DRIVER /dev/ttyACM0", "PING", "RECONNECT_DRIVER",
                                                    "PING"}));
}

TEST_F(FakeService, StatusCacheIsRateLimitedAndSnapshotReadsTheServicesColours) {
    ASSERT_TRUE(_get_lumora_status(state_, false, 0.8, 0.25, clock_));
    // Half a second later the cached answer is returned and the service hears nothing. The forced
    // call below asks again although the clock has not moved.
    now_ += 0.5;
    ASSERT_TRUE(_get_lumora_status(state_, false, 0.8, 0.25, clock_));
    EXPECT_EQ(commands().size(), 1u);
    ASSERT_TRUE(_get_lumora_status(state_, true, 0.8, 0.25, clock_));
    EXPECT_EQ(commands().size(), 2u);

    now_ += 1.0;
    const auto snap = _lumora_live_led_snapshot(state_, {}, false, 0.09, 0.12, clock_);
    ASSERT_TRUE(snap);
    // Parts are clamped to the range of a byte, so 300 becomes 255 and -5 becomes 0.
    EXPECT_EQ((*snap)["P1_A"]["color"], json::array({255, 0, 7}));
    EXPECT_EQ((*snap)["P1_C"]["color"], json::array({0, 255, 16}));
    // A list longer than three gives its first three numbers.
    EXPECT_EQ((*snap)["P2_A"]["color"], json::array({1, 2, 3}));
    EXPECT_FALSE(snap->contains("P1_B"));
    EXPECT_FALSE(snap->contains("P1_X"));
    // Three of six entries are left: "12,34" has too few parts, "#12345" too few digits, and the
    // blank button name is dropped though its colour is good.
    EXPECT_EQ(snap->size(), 3u);
    // A status answer completes the LED state from the client's table.
    EXPECT_TRUE(state_.deck.led_state.contains("P1_START"));

    // A failed query keeps the last good answer and is rate-limited as well.
    listener_.set_reply("[1, 2]");
    now_ += 1.0;
    // Counted after the snapshot, which may have sent a query of its own, so the checks below see
    // just the new requests.
    const std::size_t asked = commands().size();
    const auto kept = _get_lumora_status(state_, false, 0.8, 0.25, clock_);
    ASSERT_TRUE(kept);
    // The new answer is valid JSON but a list, so it counts as a failed query and the mode comes
    // from the earlier answer.
    EXPECT_EQ((*kept)["mode"], "GAME");
    EXPECT_EQ(commands().size(), asked + 1);
    now_ += 0.5;
    EXPECT_TRUE(_get_lumora_status(state_, false, 0.8, 0.25, clock_));
    EXPECT_EQ(commands().size(), asked + 1);
}

// The day the build wrote into its date header (rewritten only when the day changes).
std::string build_day() {
    const auto written = std::filesystem::last_write_time(VX_BUILD_DATE_HEADER_PATH);
    const auto sys = std::chrono::file_clock::to_sys(written);
    const std::time_t t = std::chrono::system_clock::to_time_t(sys);
    std::tm local{};
#ifdef _WIN32
    // The two platforms take the same arguments in opposite order.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return day;
}

TEST(SystemReport, NothingDetectedEndsWithModeAndNodes) {
    // The word in the version text decides the mode: the same address without "Networked" gives
    // "Standalone" below.
    const AppInfo info = _get_app_info("v2.0.0 Networked", "127.0.0.1:6006", false);
    EXPECT_EQ(info.semver, "2.0.0");
    EXPECT_EQ(info.build_date, build_day());
    const std::string r = system_report(info, LumoraDetection{});
    const std::string head = "Vexilon\nVersion: 2.0.0\nBuild: " + build_day() + " | Arch: " + info.arch + " | OS: " +
                             info.os + "\nLumora: Not Detected\nLumora Version: Unknown\n";
    EXPECT_EQ(r.substr(0, head.size()), head);
    // The bytes are a long dash in UTF-8, shown where no path was found.
    const std::string tail = "Lumora Path: \xE2\x80\x94\nMode: Networked\nNodes: 0\n";
    // Stops the test on a short report, since the subtraction below is unsigned and would wrap
    // round.
    ASSERT_GE(r.size(), tail.size());
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
    EXPECT_EQ(arch_label("aarch64"), "x64");
    EXPECT_EQ(arch_label("i686"), "i686");
    EXPECT_EQ(_get_runtime_mode("v2.0.0", "127.0.0.1:6006"), "Standalone");
    // The first three numbers, whatever leads them; none gives zeros.
    for (const auto& [text, semver] : std::vector<std::pair<std::string, std::string>>{
             {"2.1.3", "2.1.3"}, {"Vexilon v10.0.12-rc1 Networked", "10.0.12"}, {"build 1.2.3.4", "1.2.3"},
             {"v2.0 Networked", "0.0.0"}, {"", "0.0.0"}})
        EXPECT_EQ(_get_app_info(text, "", false).semver, semver) << text;
}

}  // namespace
}  // namespace vx::app
