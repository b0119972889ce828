// The input test window on a test host whose service client talks to a
// recording loopback listener; closing it runs the real LED loop's APPLY.

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>

#include "TestHost.hpp"
#include "fake_listener.hpp"
#include "input_test_window.hpp"
#include "led_loop.hpp"
#include "led_state.hpp"
#include "vx/app_paths.hpp"
#include "vx_testing.hpp"

namespace vx::app {
namespace {

using namespace std::chrono_literals;

// A host whose APPLY is the LED loop's.
class ApplyHost : public TestHost {
public:
    // Does nothing while loop is empty, that is before start() has built one and after TearDown()
    // has dropped it.
    void apply_settings_to_hardware() override {
        if (loop) loop->apply_settings_to_hardware();
    }
    std::unique_ptr<LedLoop> loop;
};

// Fixture order: start() builds the host, its client and its loop, then open() presses BTN TEST on
// it. open() dereferences host_, so a test must call start() first.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        override_app_root_for_tests(root_.path());
        std::filesystem::create_directories(root_ / "data" / "config");
    }
    // With service false the client gets closed_'s port instead of listener_'s, so listener_
    // records nothing and only the labels can be checked.
    void start(bool service = true, json controller_config = json::object()) {
        host_ = std::make_unique<ApplyHost>();
        AppState& s = host_->model();
        const int port = service ? listener_.port() : closed_.port();
        s.service.cab = std::make_unique<adapter::Arcade>(json(port), "127.0.0.1");
        std::vector<std::string> names;
        for (const auto& [name, index] : s.service.cab->LEDS()) names.push_back(name);
        // Seeded from the client's own LED names, so a name such as P1_A has a primary colour to
        // compare with after APPLY.
        s.deck.led_state = led::initial_led_state(names);
        s.deck.controller_config = std::move(controller_config);
        host_->loop = std::make_unique<LedLoop>(*host_, [] { return std::make_unique<ManualTicker>(); });
    }
    // The order matters. The window refers to the host and its LED cycles use the host's client,
    // so the slot goes first; the loop refers to the host too and goes before it. Deletions still
    // queued are then delivered, so no window lingers into the next test.
    void TearDown() override {
        slot_.reset();
        if (host_) host_->loop.reset();
        host_.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window's clock reads now_ through this fixture, so a test moves time by changing now_.
    // Pending events are handled before the window is returned, because tests read its size and
    // label positions.
    InputTestWindow& open() {
        slot_->open_button_test(*host_, [this] { return now_; });
        QApplication::processEvents();
        return *slot_->window();
    }
    std::vector<json> state_updates() const { return listener_.state_updates(); }
    // Polls for up to about 1 s (100 times 10 ms) until n updates have come, then waits 30 ms more
    // so that a surplus one is counted too. Comparing the result with n thus catches both missing
    // and extra updates. With n = 0 only the 30 ms wait remains.
    std::size_t updates_after(std::size_t n) {
        for (int i = 0; i < 100 && state_updates().size() < n; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(30ms);
        return state_updates().size();
    }
    // The controls whose label has turned green.
    static std::set<std::string> flashed(const InputTestWindow& w) {
        std::set<std::string> out;
        for (const auto& [name, label] : w.gui_buttons)
            if (label && label->palette().color(QPalette::Window) == QColor("#00FF00")) out.insert(name);
        return out;
    }
    // Only the global position carries x and y, as the window works in screen pixels; the local
    // (10, 10) is a filler. sendEvent delivers at once, so labels can be checked right after.
    static void move_pointer(InputTestWindow& w, int x, int y) {
        QMouseEvent e(QEvent::MouseMove, QPointF(10, 10), QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &e);
    }

    testing::TempDir root_;
    testing::FakeListener listener_;
    testing::ClosedTcpPort closed_;
    std::unique_ptr<ApplyHost> host_;
    std::unique_ptr<InputTestSlot> slot_ = std::make_unique<InputTestSlot>();
    double now_ = 100.0;
};

// Leaves kind at its default, which the tests rely on being a button press.
JoystickEvent button(int joy, int b) {
    JoystickEvent e;
    e.joy = joy;
    e.button = b;
    return e;
}
// A y of 1 is up and -1 is down, so (-1, 1) means left and up together.
JoystickEvent hat(int joy, int x, int y) {
    JoystickEvent e;
    e.kind = JoystickEvent::Kind::hat_motion;
    e.joy = joy;
    e.hat = {x, y};
    return e;
}
// Vertical sign is opposite to the hat's: on axis 1 a value of -0.7 is up.
JoystickEvent axis(int joy, int a, double v) {
    JoystickEvent e;
    e.kind = JoystickEvent::Kind::axis_motion;
    e.joy = joy;
    e.axis = a;
    e.value = v;
    return e;
}

// Updates are checked by position: 0 is the white deck, 1 to 3 the LED cycle, 4 the APPLY. One
// extra update anywhere would shift the rest.
TEST_F(InputTest, OpeningLightsTheDeckWhiteAPressCyclesItsLedAndClosingApplies) {
    start();
    AppState& s = host_->model();
    s.modes.animating = s.modes.attract_active = true;
    InputTestWindow& w = open();
    EXPECT_EQ(w.windowTitle(), "Input & Hardware Test Mode");
    // The window's own size where the screen holds it.
    EXPECT_EQ(w.size(), QSize(1150, 700).boundedTo(w.screen()->availableGeometry().size()));
    EXPECT_TRUE(s.modes.test_window_open);
    EXPECT_FALSE(s.modes.animating);
    EXPECT_FALSE(s.modes.attract_active);
    ASSERT_EQ(updates_after(1), 1u);
    const json white = state_updates()[0];
    // Without this an empty update would pass the colour loop below unchecked.
    ASSERT_FALSE(white.empty());
    for (const auto& [name, colour] : white.items()) EXPECT_EQ(colour, "255,255,255") << name;

    // A second BTN TEST raises the same window.
    InputTestWindow* first = slot_->window();
    // Must send nothing: the count of 4 expected after the press is one white update plus three of
    // the cycle.
    open();
    EXPECT_EQ(slot_->window(), first);

    const auto pressed = std::chrono::steady_clock::now();
    w.handle_joystick_event(button(0, 1));
    // The label is already green when the call returns, while the LED cycle may still be running
    // on its thread.
    EXPECT_EQ(flashed(w), (std::set<std::string>{"P1_A"}));
    w.wait_for_led_cycles();
    const auto took = std::chrono::steady_clock::now() - pressed;
    // Three colours 0.1 s apart span two gaps, 200 ms; the bound leaves 10 ms of tolerance.
    EXPECT_GE(took, 190ms);
    EXPECT_LT(took, 1s);
    ASSERT_EQ(updates_after(4), 4u);
    std::vector<std::string> cycle;
    for (std::size_t i = 1; i < 4; ++i) cycle.push_back(state_updates()[i]["P1_A"]);
    EXPECT_EQ(cycle, (std::vector<std::string>{"255,0,0", "0,0,255", "0,255,0"}));

    // Closing: the window goes, the loop may run again and APPLY restores the deck.
    QPointer<InputTestWindow> gone = &w;
    w.close();
    // The window is destroyed through a deferred delete, which is delivered by hand here. From
    // then on w dangles, so only the QPointer may be asked about it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(slot_->window(), nullptr);
    EXPECT_FALSE(s.modes.test_window_open);
    ASSERT_EQ(updates_after(5), 5u);
    EXPECT_EQ(state_updates()[4]["P1_A"], led::_format_rgb_slot(s.deck.led_state["P1_A"]["primary"]));
}

TEST_F(InputTest, EventsFlashTheirControlsWithPlayersSwappedOnRequest) {
    start(/*service=*/false);  // labels only
    struct Case {
        bool swap;
        JoystickEvent event;
        std::set<std::string> lit;
    };
    // Joystick 0 is player 1 and joysticks 1 and 2 are both player 2, until the swap box reverses
    // them. For axes, 0.7 passes the AXIS_FLASH limit of 0.5 and 0.45 does not; axis 2 lights
    // nothing even at 0.9.
    const std::vector<Case> cases = {
        {true, button(0, 1), {"P2_A"}},
        {true, button(2, 1), {"P1_A"}},
        {false, button(1, 9), {"P2_START"}},
        {false, button(0, 4), {}},  // unmapped
        {false, hat(2, -1, 1), {"P2_LEFT", "P2_UP"}},
        {true, hat(1, 1, -1), {"P1_RIGHT", "P1_DOWN"}},
        {false, hat(0, 0, 0), {}},  // back to the centre
        {false, axis(2, 0, 0.7), {"P2_RIGHT"}},
        {false, axis(0, 1, -0.7), {"P1_UP"}},
        {false, axis(0, 1, 0.45), {}},
        {false, axis(0, 2, 0.9), {}},
    };
    for (const Case& c : cases) {
        // Labels stay green until their window closes, so each case needs a new window to see only
        // its own flashes.
        slot_ = std::make_unique<InputTestSlot>();
        InputTestWindow& w = open();
        w.swap_var->setChecked(c.swap);
        w.handle_joystick_event(c.event);
        EXPECT_EQ(flashed(w), c.lit) << "case " << (&c - cases.data());
    }
    EXPECT_EQ(updates_after(0), 0u) << "without the service nothing is sent";
}

TEST_F(InputTest, ActionRowsFollowTheConfiguredButtonCountOfEachPlayer) {
    // The per-player counts win over the shared 6: player 1 gets one row of 4, player 2 gets 8
    // split into 5 and 3.
    start(false, json{{"buttons_per_player", 6}, {"buttons_per_player_p1", 4}, {"buttons_per_player_p2", 8}});
    InputTestWindow& w = open();
    // Measured in window coordinates, so labels with different parents can be compared.
    const auto top = [&](const std::string& name) { return w.gui_buttons.at(name)->mapTo(&w, QPoint(0, 0)).y(); };
    // Groups a player's action labels by height; the map's ordering yields the rows from top to
    // bottom, and names within a row keep the order of the list.
    const auto rows = [&](const std::string& p) {
        std::map<int, std::vector<std::string>> by_y;
        for (const char* s : {"A", "B", "C", "X", "Y", "Z", "R1", "L1", "R2", "L2"})
            if (w.gui_buttons.count(p + s)) by_y[top(p + s)].push_back(s);
        std::vector<std::vector<std::string>> out;
        for (auto& [y, names] : by_y) out.push_back(names);
        return out;
    };
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(rows("P1_"), (Rows{{"A", "B", "C", "X"}}));
    EXPECT_EQ(rows("P2_"), (Rows{{"A", "B", "C", "X", "Y"}, {"Z", "R1", "L1"}}));
    // Directions above the actions, START below them.
    EXPECT_LT(top("P1_UP"), top("P1_LEFT"));
    EXPECT_LT(top("P1_LEFT"), top("P1_A"));
    EXPECT_LT(top("P2_Z"), top("P2_START"));
    for (const char* name : {"TRACKBALL", "SPINNER_X", "SPINNER_Y", "MENU", "REWIND"})
        EXPECT_TRUE(w.gui_buttons.count(name)) << name;
}

TEST_F(InputTest, ThePointerCountsOnlyTwoSecondsAfterTheTrackballBoxIsTicked) {
    start(false);
    InputTestWindow& w = open();
    move_pointer(w, 50, 50);
    EXPECT_TRUE(flashed(w).empty()) << "box not ticked";
    w.trackball_var->setChecked(true);
    EXPECT_EQ(w.trackball_enable_time, now_);
    // 1.9 s after ticking, just short of TRACKBALL_ARM_SECONDS.
    now_ += 1.9;
    move_pointer(w, 80, 90);
    EXPECT_TRUE(flashed(w).empty()) << "within 2 s of ticking";
    // The position is followed even while moves don't count yet, so the first counted move is
    // measured from (80, 90) and not from an older point.
    EXPECT_EQ(w.last_mouse_x, 80);
    // Reaches the 2 s mark itself, which already counts.
    now_ += 0.1;
    move_pointer(w, 85, 91);  // more than 2 px across, 1 px down
    EXPECT_EQ(flashed(w), (std::set<std::string>{"TRACKBALL", "SPINNER_X"}));
    // 0 px across and 4 px down: only SPINNER_Y is new, the others are still green from before.
    move_pointer(w, 85, 95);
    EXPECT_EQ(flashed(w), (std::set<std::string>{"TRACKBALL", "SPINNER_X", "SPINNER_Y"}));
}

// A ticked box shows its tick inside the box, not a plain grey square that
// reads as disabled.
TEST_F(InputTest, ATickedBoxShowsItsTick) {
    start(false);
    InputTestWindow& w = open();
    QCheckBox* box = w.swap_var;
    ASSERT_NE(box, nullptr);
    // Counts the light pixels (lightness above 200 of 255) inside the box's indicator, shrunk by 2
    // px on each side to keep its border out of the count.
    const auto light_inside = [&] {
        QStyleOptionButton opt;
        opt.initFrom(box);
        const QRect r = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).adjusted(2, 2, -2, -2);
        const QImage image = box->grab().toImage();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += QColor(image.pixel(x, y)).lightness() > 200;
        return n;
    };
    box->setChecked(true);
    EXPECT_GT(light_inside(), 4);
}

}  // namespace
}  // namespace vx::app
