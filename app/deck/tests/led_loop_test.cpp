// The LED output loop, its hardware sender and the idle watchdog on a test
// host: frame colours on an injected clock, requests counted by a recording
// listener, and the deck-wide commands and LED tests against the real service.

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include <QApplication>

#include "QtTicker.hpp"
#include "TestHost.hpp"
#include "arcade_tester.hpp"
#include "fake_listener.hpp"
#include "hardware_sender.hpp"
#include "idle_watchdog.hpp"
#include "led_loop.hpp"
#include "led_state.hpp"
#include "live_lumora.hpp"
#include "vx/app_paths.hpp"
#include "vx/colour_wheel.hpp"
#include "comma_locale.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;
using vx::testing::FakeListener;
using vx::testing::LiveLumora;

using led::Rgb;

const json RED = json::array({255, 0, 0});
const json BLUE = json::array({0, 0, 255});
const json BLACK3 = json::array({0, 0, 0});

json record_with(const json& primary, const json& colors, const json& mode = nullptr, const json& speed = 1.0) {
    json r = led::black_led_record();
    r["primary"] = primary;
    r["colors"] = colors;
    r["fx_mode"] = mode;
    r["speed"] = speed;
    return r;
}

// ---------------------------------------------------------------- colours

TEST(LedModeColour, ModesFollowTheirFormulas) {
    json state = json::object();
    state["P1_A"] = record_with(RED, json::array({RED, BLACK3, BLUE, BLACK3}), "PULSE");
    json& pulse = state["P1_A"];
    Rgb c{};
    for (int pass = 1; pass <= 5; ++pass) c = led_mode_colour(state, "P1_A", pulse, "PULSE", 1.0, 0, 0.0);
    EXPECT_NEAR(c[0], 127, 1);
    EXPECT_EQ(c[1], 0);
    EXPECT_NEAR(c[2], 127, 1);
    EXPECT_NEAR(pulse["phase"].get<double>(), 0.5, 1e-9);

    // Every slot black: the primary, steadily.
    state["P1_B"] = record_with(json::array({9, 8, 7}), json::array({BLACK3, BLACK3}), "PULSE");
    EXPECT_EQ(led_mode_colour(state, "P1_B", state["P1_B"], "PULSE", 1.0, 1, 0.0), (Rgb{9, 8, 7}));
    // An unreadable phase restarts at one step.
    state["P1_B"]["phase"] = "soon";
    led_mode_colour(state, "P1_B", state["P1_B"], "PULSE", 2.0, 1, 0.0);
    EXPECT_NEAR(state["P1_B"]["phase"].get<double>(), 0.2, 1e-9);

    // STROBE at speed 1: on for 125 ms, off for the next 125 ms.
    state["P1_C"] = record_with(RED, json::array({RED}), "STROBE");
    const auto strobe = [&](double now) { return led_mode_colour(state, "P1_C", state["P1_C"], "STROBE", 1.0, 2, now); };
    EXPECT_EQ(strobe(1000.0), (Rgb{255, 0, 0}));
    EXPECT_EQ(strobe(1000.124), (Rgb{255, 0, 0}));
    EXPECT_EQ(strobe(1000.126), (Rgb{0, 0, 0}));
    EXPECT_EQ(strobe(1000.251), (Rgb{255, 0, 0}));

    // BREATH never below 12 % of its base colour, and reaches it at the trough.
    state["P1_X"] = record_with(json::array({200, 100, 0}), json::array({json::array({200, 100, 0})}), "BREATH");
    int lowest = 255;
    for (int i = 0; i < 2300; ++i)
        lowest = std::min(lowest, led_mode_colour(state, "P1_X", state["P1_X"], "BREATH", 1.0, 3, i * 0.001)[0]);
    EXPECT_GE(lowest, 24);
    EXPECT_LE(lowest, 25);

    // RAINBOW: pin indices 0 and 1 are 20 wheel positions apart.
    const double now = 1234.5678;
    const int pos0 = static_cast<int>(static_cast<long long>(now * 90.0) % 255);
    json rb = record_with(RED, json::array({RED}), "RAINBOW");
    EXPECT_EQ(led_mode_colour(state, "P1_Y", rb, "RAINBOW", 1.0, 0, now), vx::wheel(pos0));
    EXPECT_EQ(led_mode_colour(state, "P1_Y", rb, "RAINBOW", 1.0, 1, now), vx::wheel((pos0 + 20) % 255));

    // FADE with slot 2 black: from the first colour to black and back.
    state["P1_Z"] = record_with(RED, json::array({RED, BLACK3, BLACK3, BLACK3}), "FADE");
    const double peak = 0.25 / 0.35;  // sin = 1: all the way to slot 2
    EXPECT_EQ(led_mode_colour(state, "P1_Z", state["P1_Z"], "FADE", 1.0, 0, peak), (Rgb{0, 0, 0}));
    EXPECT_EQ(led_mode_colour(state, "P1_Z", state["P1_Z"], "FADE", 1.0, 0, 3 * peak), (Rgb{255, 0, 0}));
}

TEST(LedModeSpeed, MissingZeroOrUnreadableCountsOneThenClamped) {
    const std::vector<std::pair<json, double>> cases = {
        {json::object(), 1.0},           {json{{"speed", 0}}, 1.0},     {json{{"speed", "fast"}}, 1.0},
        {json{{"speed", nullptr}}, 1.0}, {json{{"speed", 20}}, 10.0},   {json{{"speed", 0.01}}, 0.05},
        {json{{"speed", "2.5"}}, 2.5},   {json{{"speed", -3}}, 0.05},
    };
    for (const auto& [record, expected] : cases) EXPECT_DOUBLE_EQ(led_mode_speed(record), expected) << record.dump();
}

// A toolkit sets the C library's locale from the operator's; a pulse's
// numbers are still read with a decimal point there.
TEST(LedModeSpeed, DecimalTextsReadWithAPointUnderACommaLocale) {
    vx::testing::TempDir dir;
    if (!vx::testing::use_comma_locale(dir)) GTEST_SKIP() << "no German locale could be built here";
    EXPECT_DOUBLE_EQ(led_mode_speed(json{{"speed", "0.5"}}), 0.5);
    EXPECT_DOUBLE_EQ(led_mode_speed(json{{"speed", "0,5"}}), 1.0);
    json state = json::object();
    state["P1_A"] = record_with(RED, json::array({RED, BLUE}), "PULSE", "0.5");
    state["P1_A"]["phase"] = "0.5";
    led_mode_colour(state, "P1_A", state["P1_A"], "PULSE", led_mode_speed(state["P1_A"]), 0, 0.0);
    EXPECT_DOUBLE_EQ(state["P1_A"]["phase"].get<double>(), 0.55);
    std::setlocale(LC_ALL, "C");
}

// ---------------------------------------------------------------- hardware sender

// Requests made while a send is under way all wait for one more send, paced
// after the first, on the sender's own thread.
TEST(HardwareSender, RequestsDuringASendMakeOneMorePacedSend) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::chrono::steady_clock::time_point> sends;
    std::string thread_name;
    bool released = false;
    HardwareSender sender([&] {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::unique_lock lock(m);
        sends.push_back(std::chrono::steady_clock::now());
        thread_name = name;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    });
    const auto sends_reach = [&](std::size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 20s, [&] { return sends.size() >= n; });
    };
    sender.request();
    ASSERT_TRUE(sends_reach(1));
    for (int i = 0; i < 9; ++i) sender.request();
    {
        std::scoped_lock lock(m);
        released = true;
    }
    cv.notify_all();
    ASSERT_TRUE(sends_reach(2));
    sender._stop_hw_sender();
    EXPECT_FALSE(sender.running());
    std::scoped_lock lock(m);
    EXPECT_EQ(sends.size(), 2u);
    EXPECT_GE(sends[1] - sends[0], 50ms);
    EXPECT_EQ(thread_name, "VX-HWSender");
}

// A stop does not wait out the pacing (ten minutes here: a stop that waited
// would outlast the test's time limit), and a quitting sender neither sends
// nor starts a thread.
TEST(HardwareSender, StopEndsThePacingWaitAndAQuittingSenderStartsNothing) {
    std::mutex m;
    std::condition_variable cv;
    int sends = 0;
    std::atomic<bool> force_exit{false};
    HardwareSender sender(
        [&] {
            std::scoped_lock lock(m);
            ++sends;
            cv.notify_all();
        },
        &force_exit);
    sender._hw_sender_min_interval_s = 600.0;
    sender.request();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return sends == 1; }));
    }
    sender.request();
    sender._stop_hw_sender();
    EXPECT_FALSE(sender.running());

    force_exit = true;
    sender.request();
    EXPECT_FALSE(sender.running());
    std::scoped_lock lock(m);
    EXPECT_EQ(sends, 1);
}

// A send may stop its own sender. The thread is then neither waited for by
// itself nor left running loose: a request from within the same send keeps it
// serving, a request from elsewhere starts it again, and the owner going away
// while such a send is still returning waits for it.
TEST(HardwareSender, AStopFromWithinASendLeavesTheThreadToItsOwner) {
    std::mutex m;
    std::condition_variable cv;
    int sends = 0;
    bool go = false;
    auto sender = std::make_unique<HardwareSender>();
    HardwareSender* const s = sender.get();
    s->set_send([&] {
        std::unique_lock lock(m);
        const int n = ++sends;
        s->stop();
        if (n == 1) s->request();
        cv.notify_all();
        if (n == 3) cv.wait(lock, [&] { return go; });
    });
    const auto sends_reach = [&](int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 20s, [&] { return sends >= n; });
    };
    s->request();
    ASSERT_TRUE(sends_reach(2));
    s->request();
    ASSERT_TRUE(sends_reach(3));
    {
        std::scoped_lock lock(m);
        go = true;
    }
    cv.notify_all();
    sender.reset();
    std::scoped_lock lock(m);
    EXPECT_EQ(sends, 3);
}

// ---------------------------------------------------------------- loop on a listener

// A test host whose client talks to a recording listener; every timer is a
// ManualTicker, the wall clock is the test's.
class LoopTest : public ::testing::Test {
protected:
    // A virtual deck that records what the loop shows on it.
    struct RecordingDeck {
        VirtualDeckView view() {
            VirtualDeckView v;
            v.exists = [] { return true; };
            v.led_ids = [] { return std::vector<std::string>{"P1_A", "P2_A"}; };
            v.show = [this](const json& snapshot) { snapshots.push_back(snapshot); };
            return v;
        }
        std::vector<json> snapshots;
    };

    void SetUp() override {
        override_app_root_for_tests(root_.path());
        std::filesystem::create_directories(root_ / "data" / "config");
        host_ = std::make_unique<TestHost>();
        QObject::connect(&host_->events(), &AppEvents::effects_switch_changed, &host_->events(),
                         [this](bool on) { effects_switch_.push_back(on); });
        connect_to(listener_.port());
    }
    void TearDown() override {
        watchdog_.reset();
        loop_.reset();
        host_.reset();
    }
    void connect_to(int port) {
        AppState& s = host_->model();
        s.service.cab = std::make_unique<adapter::Arcade>(json(port), "127.0.0.1", quiet());
        std::vector<std::string> names;
        for (const auto& [name, index] : s.service.cab->LEDS()) names.push_back(name);
        s.deck.led_state = led::initial_led_state(names);
        s.effects.enabled = false;
    }
    static adapter::ArcadeOptions quiet() {
        adapter::ArcadeOptions o;
        o.log = [](const std::string&) {};
        return o;
    }
    LedLoop& loop() {
        if (!loop_)
            loop_ = std::make_unique<LedLoop>(
                *host_,
                [this] {
                    auto t = std::make_unique<ManualTicker>();
                    tickers_.push_back(t.get());
                    return t;
                },
                [this] { return now_; }, post_, console_);
        return *loop_;
    }
    IdleWatchdog& watchdog() {
        if (!watchdog_) {
            auto t = std::make_unique<ManualTicker>();
            watchdog_ticker_ = t.get();
            watchdog_ = std::make_unique<IdleWatchdog>(host_->model(), loop(), std::move(t), [this] { return now_; });
        }
        return *watchdog_;
    }
    ManualTicker& pass_ticker() { return *tickers_.at(0); }
    ManualTicker& chain_ticker() { return *tickers_.at(1); }
    ManualTicker& attract_ticker() { return *tickers_.at(2); }

    std::vector<json> state_updates() const {
        std::vector<json> out;
        for (const auto& c : listener_.connections()) {
            const JsonLoad r = parse_json_text(c.bytes);
            if (r.ok && r.value.value("command", "") == "STATE_UPDATE") out.push_back(r.value);
        }
        return out;
    }
    // Waits until the listener has taken `n` updates; the count then.
    std::size_t updates_after(std::size_t n) {
        for (int i = 0; i < 100 && state_updates().size() < n; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(30ms);
        return state_updates().size();
    }
    json& leds() { return host_->model().deck.led_state; }
    Modes& modes() { return host_->model().modes; }
    static void pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QApplication::processEvents();
            std::this_thread::sleep_for(5ms);
        }
    }

    testing::TempDir root_;
    FakeListener listener_;
    std::vector<bool> effects_switch_;
    std::unique_ptr<TestHost> host_;
    std::vector<ManualTicker*> tickers_;
    ManualTicker* watchdog_ticker_ = nullptr;
    std::unique_ptr<LedLoop> loop_;
    std::unique_ptr<IdleWatchdog> watchdog_;
    double now_ = 1000.0;
    std::ostringstream console_;
    LedLoop::Post post_;  // empty: the event loop
};

TEST_F(LoopTest, PassSendsOneFrameForButtonsInAModeElseNothingUnderThePreviewLock) {
    leds()["P1_A"]["fx_mode"] = "RAINBOW";
    leds()["P1_B"]["pulse"] = true;  // the older flag means PULSE
    leds()["P1_B"]["fx_mode"] = nullptr;
    loop().start_pulse_engine();
    EXPECT_EQ(pass_ticker().interval_ms(), 30);
    ASSERT_EQ(updates_after(1), 1u);
    EXPECT_EQ(leds()["P1_B"]["fx_mode"], "PULSE");
    const json data = state_updates().back()["data"];
    EXPECT_EQ(state_updates().back()["mode"], "GAME");
    const auto w = vx::wheel(static_cast<int>(static_cast<long long>(now_ * 90.0) % 255));
    EXPECT_EQ(data["P1_A"], std::to_string(w[0]) + "," + std::to_string(w[1]) + "," + std::to_string(w[2]));

    // Paused while something else owns the LEDs.
    for (bool Modes::*flag : {&Modes::animating, &Modes::diag_mode, &Modes::test_window_open}) {
        modes().*flag = true;
        pass_ticker().fire();
        modes().*flag = false;
    }
    EXPECT_EQ(updates_after(1), 1u);

    // No mode and the static-preview lock: nothing goes to the service.
    leds()["P1_A"]["fx_mode"] = nullptr;
    leds()["P1_B"]["fx_mode"] = nullptr;
    leds()["P1_B"]["pulse"] = false;
    modes().vyra_static_preview_lock = true;
    for (int i = 0; i < 5; ++i) pass_ticker().fire();
    EXPECT_EQ(updates_after(1), 1u);

    // Quitting ends the loop for good.
    modes().force_exit = true;
    pass_ticker().fire();
    EXPECT_FALSE(pass_ticker().active());
}

TEST(LedLoopTimer, RainbowButtonGivesAtLeast25FramesASecond) {
    testing::TempDir root;
    override_app_root_for_tests(root.path());
    FakeListener listener;
    TestHost host;
    AppState& s = host.model();
    s.service.cab = std::make_unique<adapter::Arcade>(json(listener.port()), "127.0.0.1");
    s.deck.led_state = led::initial_led_state({"P1_A"});
    s.deck.led_state["P1_A"]["fx_mode"] = "RAINBOW";
    s.effects.enabled = false;
    LedLoop loop(host, [] { return make_qt_ticker(); });
    loop.start_pulse_engine();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1s) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    loop.stop();
    std::size_t updates = 0;
    for (const auto& c : listener.connections()) updates += c.bytes.find("\"STATE_UPDATE\"") != std::string::npos;
    EXPECT_GE(updates, 25u);
}

TEST_F(LoopTest, DemoPressReplacesARunningCycleAndApplyEndsEveryChain) {
    loop().start_cycle_mode();
    EXPECT_TRUE(modes().animating);
    EXPECT_EQ(chain_ticker().interval_ms(), 80);
    loop().start_demo_mode();
    EXPECT_EQ(chain_ticker().interval_ms(), 150) << "one chain: the new press took it over";
    chain_ticker().fire();
    EXPECT_EQ(updates_after(3), 3u);
    loop().apply_settings_to_hardware();
    EXPECT_FALSE(modes().animating);
    EXPECT_FALSE(chain_ticker().active());
    EXPECT_EQ(updates_after(4), 4u) << "APPLY's own frame";
    const json data = state_updates().back()["data"];
    EXPECT_EQ(data["P1_A"], led::_format_rgb_slot(leds()["P1_A"]["primary"]));
}

TEST_F(LoopTest, WatchdogStartsAttractOnlyAfterMoreThan600IdleSecondsAndActivityEndsIt) {
    modes().last_activity_ts = now_;
    watchdog().start_idle_watchdog();
    EXPECT_EQ(watchdog_ticker_->interval_ms(), 5000);
    now_ += 600.0;
    watchdog_ticker_->fire();
    EXPECT_FALSE(modes().attract_active);
    // Paused during an LED test.
    now_ += 0.1;
    modes().diag_mode = true;
    watchdog_ticker_->fire();
    EXPECT_FALSE(modes().attract_active);
    modes().diag_mode = false;
    watchdog_ticker_->fire();
    ASSERT_TRUE(modes().attract_active);
    EXPECT_EQ(attract_ticker().interval_ms(), 30);

    attract_ticker().fire();
    ASSERT_EQ(updates_after(2), 2u);
    for (const auto& update : state_updates()) {
        const std::string p1 = update["data"]["P1_START"], p2 = update["data"]["P2_START"];
        const std::string level = p1.substr(0, p1.find(','));
        EXPECT_EQ(p1, level + ",0,0");
        EXPECT_EQ(p2, "0,0," + level);
    }
    EXPECT_EQ(loop()._attract_offset, 4);

    watchdog().note_activity();
    EXPECT_FALSE(modes().attract_active);
    EXPECT_FALSE(attract_ticker().active());
    EXPECT_EQ(modes().last_activity_ts, now_);
    EXPECT_EQ(updates_after(3), 3u) << "APPLY after the attract mode";
}

TEST_F(LoopTest, AllOffHoldsTheVirtualDeckBlackUntilSomethingLightsItAgain) {
    RecordingDeck deck;
    loop().set_virtual_deck(deck.view());
    loop().all_off();
    EXPECT_FALSE(host_->model().effects.enabled);
    EXPECT_EQ(effects_switch_, std::vector<bool>{false});
    for (const auto& [name, record] : leds().items()) {
        EXPECT_EQ(record["primary"], BLACK3) << name;
        EXPECT_EQ(record["fx_mode"], nullptr) << name;
    }
    ASSERT_FALSE(deck.snapshots.empty());
    const auto lit = [&] {
        for (const auto& [name, rec] : deck.snapshots.back().items())
            if (rec["color"] != BLACK3) return true;
        return false;
    };
    EXPECT_FALSE(lit());

    // Within 1.5 s black whatever a tab announces; after that, black until a
    // frame lights something.
    const json red_frame = json{{"P1_A", RED}};
    const auto announce = [&](const json& frame) { Q_EMIT host_->events().deck_frame_changed(frame); };
    now_ += 1.4;
    const std::size_t shown = deck.snapshots.size();
    announce(red_frame);
    EXPECT_EQ(deck.snapshots.size(), shown + 1);
    EXPECT_FALSE(lit());
    now_ += 0.2;
    announce(json{{"P1_A", BLACK3}});
    EXPECT_FALSE(lit());
    announce(red_frame);
    EXPECT_TRUE(lit());
    EXPECT_EQ(deck.snapshots.back()["P1_A"]["color"], RED);
    EXPECT_FALSE(loop()._emu_all_off_latch);
}

TEST_F(LoopTest, LedTestNeedsTheControllerAndAFailingRoutineStillEndsWithApply) {
    // Not connected: the error box, nothing else.
    testing::ClosedTcpPort closed;
    connect_to(closed.port());
    bool ran = false;
    loop().run_external_test([&](adapter::Arcade&, std::stop_token) { ran = true; });
    EXPECT_EQ(host_->prompts.shown,
              (std::vector<ScriptedDialogs::Shown>{{"error", "Error", "Controller not connected."}}));
    EXPECT_FALSE(modes().diag_mode);
    loop_.reset();
    tickers_.clear();
    EXPECT_FALSE(ran);

    connect_to(listener_.port());
    modes().animating = true;
    loop().run_external_test([](adapter::Arcade& cab, std::stop_token) {
        cab.set("P1_A", json::array({1, 2, 3}));
        cab.show();
        throw std::runtime_error("board on fire");
    });
    EXPECT_TRUE(modes().diag_mode);
    EXPECT_FALSE(modes().animating);
    pump_until([&] { return !modes().diag_mode; });
    EXPECT_FALSE(modes().diag_mode);
    EXPECT_EQ(console_.str(), "Test Error: board on fire\n");
    // The sender's blanking, the routine's frame, then APPLY.
    ASSERT_GE(updates_after(3), 3u);
    const auto updates = state_updates();
    std::size_t routine = updates.size();
    for (std::size_t i = 0; i < updates.size(); ++i)
        if (updates[i]["data"]["P1_A"] == "1,2,3") routine = i;
    ASSERT_LT(routine, updates.size());
    ASSERT_GT(updates.size(), routine + 1);
    EXPECT_EQ(updates.back()["data"]["P1_A"], led::_format_rgb_slot(leds()["P1_A"]["primary"]));
}

// ---------------------------------------------------------------- the real service

// Keeps what a routine's thread hands to the window's thread until the test runs it.
class HeldPost {
public:
    LedLoop::Post post() {
        return [this](std::function<void()> work) {
            std::scoped_lock lock(m_);
            work_.push_back(std::move(work));
            cv_.notify_all();
        };
    }
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [this] { return !work_.empty(); });
    }
    void run() {
        std::vector<std::function<void()>> work;
        {
            std::scoped_lock lock(m_);
            work.swap(work_);
        }
        for (auto& w : work) w();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::function<void()>> work_;
};

class LoopLive : public LoopTest {
protected:
    void start_service(const std::vector<std::string>& extra = {}) {
        if (!LiveLumora::built()) GTEST_SKIP() << "Lumora is not built";
        service_ = std::make_unique<LiveLumora>(extra);
        ASSERT_TRUE(service_->ready()) << service_->output();
        connect_to(service_->port());
        ASSERT_TRUE(host_->model().service.cab->is_connected());
    }
    static bool all_black(const json& px) {
        for (const auto& c : px)
            if (c != BLACK3) return false;
        return !px.empty();
    }
    // The board keeps one picture: nothing sends any more.
    void expect_steady() {
        std::this_thread::sleep_for(150ms);
        const std::size_t from = service_->frame_count();
        std::this_thread::sleep_for(200ms);
        const auto frames = service_->frames();
        ASSERT_GT(frames.size(), from);
        for (std::size_t i = from; i < frames.size(); ++i) EXPECT_EQ(frames[i].pixels, frames[from].pixels);
    }
    std::unique_ptr<LiveLumora> service_;
};

TEST_F(LoopLive, AllOffUnderDev20DarkensLedsSharedByTwoNamesAndLeavesTheSettingsFile) {
    start_service({"--pinmap", "DEV20", "--led-count", "20"});
    const auto settings = host_->model().settings.file;
    testing::write_text(settings, "{\"effects_enabled\": true}\n");

    loop().apply_settings_to_hardware();  // the status reply brings the DEV20 table
    ASSERT_EQ(host_->model().service.cab->pinmap(), "DEV20");
    leds()["P1_C"]["primary"] = RED;  // an LED P1_C shares with another name
    loop().apply_settings_to_hardware();
    // Each send is a connection of its own, and the service may take two that
    // arrive together in either order: ALL OFF goes once this APPLY is lit
    // (the first one's default colours are lit too).
    std::size_t p1c = 0;
    for (const auto& [name, index] : host_->model().service.cab->_name_to_index())
        if (name == "P1_C") p1c = static_cast<std::size_t>(index);
    ASSERT_FALSE(service_->wait_for_frame(0, [&](const json& px) { return px.size() > p1c && px[p1c] == RED; }).is_null());

    loop().all_off();
    const std::size_t sent = service_->frame_count();
    ASSERT_FALSE(service_->wait_for_frame(sent, all_black).is_null()) << "an LED stayed lit through its other name";
    // And it stays dark: the first dark frame and the five after it.
    const auto seen = service_->frames();
    std::size_t dark = sent;
    while (!all_black(seen.at(dark).pixels)) ++dark;
    ASSERT_FALSE(service_->wait_for_frame(dark + 5, [](const json&) { return true; }).is_null());
    const auto frames = service_->frames();
    for (std::size_t i = dark; i < frames.size(); ++i) EXPECT_TRUE(all_black(frames[i].pixels)) << frames[i].pixels.dump();
    EXPECT_EQ(testing::read_text(settings), "{\"effects_enabled\": true}\n");
}

TEST_F(LoopLive, SwapFightLightsP2LedsWithP1ColoursUntilSwappedBack) {
    start_service();
    const json green = json::array({0, 255, 0}), pink = json::array({255, 0, 180});
    leds()["P1_A"]["primary"] = green;
    leds()["P2_A"]["primary"] = pink;
    loop().swap_fight_buttons();
    EXPECT_EQ(host_->prompts.shown, (std::vector<ScriptedDialogs::Shown>{{"information", "Done", "Buttons Swapped"}}));
    EXPECT_FALSE(service_
                     ->wait_for_frame(0, [&](const json& px) { return px.size() > 6 && px[6] == green && px[0] == pink; })
                     .is_null());

    const std::size_t before = service_->frame_count();
    loop().swap_fight_buttons();
    EXPECT_FALSE(
        service_->wait_for_frame(before, [&](const json& px) { return px.size() > 6 && px[0] == green && px[6] == pink; })
            .is_null());
}

TEST_F(LoopLive, AttractDemoStopsOnApplyWithItsLineAllOffAndDiagModeClears) {
    start_service();
    HeldPost ended;
    post_ = ended.post();
    std::ostringstream out;
    loop().run_external_test(
        [&](adapter::Arcade& cab, std::stop_token stop) { ArcadeTester::attract_demo(cab, stop, out); });
    ASSERT_TRUE(modes().diag_mode);
    ASSERT_FALSE(service_->wait_for_frame(0, [](const json& px) { return px.size() > 16 && px[16] != BLACK3; }).is_null());

    // An APPLY from another button while the demo runs.
    pump_until([] { return false; }, 200ms);
    EXPECT_TRUE(modes().diag_mode);
    const std::size_t before = service_->frame_count();
    loop().apply_settings_to_hardware();
    // The routine ends: its line, then the board dark until the window's
    // thread takes the end over.
    ASSERT_TRUE(ended.wait_for(2s));
    EXPECT_NE(out.str().find("[Tester] Attract Mode Stopped.\n"), std::string::npos) << out.str();
    EXPECT_FALSE(service_->wait_for_frame(before, all_black).is_null()) << "the routine's own all off";
    EXPECT_TRUE(modes().diag_mode);
    ended.run();
    EXPECT_FALSE(modes().diag_mode);
    // Then the deck's own colours again, and the rainbow is over.
    const json p1a = leds()["P1_A"]["primary"];
    EXPECT_FALSE(service_->wait_for_frame(before, [&](const json& px) { return !px.empty() && px[0] == p1a; }).is_null());
    expect_steady();
}

TEST_F(LoopLive, QuittingStopsARunningRoutineAndTheSenderBeforeTheClientGoes) {
    start_service();
    loop().run_external_test(
        [](adapter::Arcade& cab, std::stop_token stop) { ArcadeTester::attract_demo(cab, stop, std::cout); });
    ASSERT_FALSE(service_->wait_for_frame(0, [](const json& px) { return px.size() > 16 && px[16] != BLACK3; }).is_null());
    modes().force_exit = true;
    const auto asked = std::chrono::steady_clock::now();
    loop_.reset();  // joins the routine and the sender
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    host_->model().service.cab.reset();
    expect_steady();
}

}  // namespace
}  // namespace vx::app
