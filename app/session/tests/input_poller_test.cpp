// The joystick poll's edge and axis rules on a scripted reader.

#include <gtest/gtest.h>

#include "input_poller.hpp"

namespace vx::app {
namespace {

// Joysticks whose state the test sets between polls.
class ScriptedJoysticks : public JoystickReader {
public:
    // One joystick at rest: buttons up, hat centred, axes at zero. The 13 buttons cover the
    // highest index the tests press, which is 9.
    struct Stick {
        std::vector<bool> buttons = std::vector<bool>(13, false);
        std::vector<std::pair<int, int>> hats = {{0, 0}};
        std::vector<double> axes = {0.0, 0.0};
        // Index of a button whose read answers nothing; -1 matches no button, so by default every
        // read succeeds.
        int failing_button = -1;
    };
    std::vector<Stick> sticks;
    int reopened = 0;

    void reopen() override { ++reopened; }
    void update() override {}
    int count() const override { return static_cast<int>(sticks.size()); }
    // The stub indexes without a range check, so it relies on the poller asking only for numbers
    // below count() and the three per-joystick counts.
    int button_count(int j) const override { return static_cast<int>(sticks[j].buttons.size()); }
    int hat_count(int j) const override { return static_cast<int>(sticks[j].hats.size()); }
    int axis_count(int j) const override { return static_cast<int>(sticks[j].axes.size()); }
    std::optional<bool> button(int j, int b) const override {
        // Tested before the stored state, so a button marked as failing answers nothing even while
        // it is set as pressed.
        if (b == sticks[j].failing_button) return std::nullopt;
        return sticks[j].buttons[b];
    }
    std::optional<std::pair<int, int>> hat(int j, int h) const override { return sticks[j].hats[h]; }
    std::optional<double> axis(int j, int a) const override { return sticks[j].axes[a]; }
};

// Drives a poller by hand over three scripted joysticks. The poller owns the reader and the
// ticker, and the fixture keeps plain pointers to them that are valid as long as poller_ lives.
// poller_ is declared after state_, so it is destroyed first, while the state it refers to still
// exists.
class PollTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = std::make_unique<ScriptedJoysticks>();
        sticks_ = r.get();
        sticks_->sticks.resize(3);
        auto t = std::make_unique<ManualTicker>();
        ticker_ = t.get();
        poller_ = std::make_unique<InputPoller>(state_, std::move(t));
        poller_->set_reader(std::move(r));
        poller_->on_activity = [this] { ++activity_; };
        poller_->on_test_event = [this](const JoystickEvent& e) { events_.push_back(e); };
        // Enumerates before the poll starts, which already counts as one reopen() in every test.
        poller_->refresh_joysticks();
        poller_->check_inputs();  // the first poll records the resting state
    }
    // Fires the timer once in place of a 16 ms wait. A failed ASSERT leaves only this helper, and
    // the calling test runs on.
    void poll() { ASSERT_TRUE(ticker_->fire()); }

    AppState state_;
    ScriptedJoysticks* sticks_ = nullptr;
    ManualTicker* ticker_ = nullptr;
    std::unique_ptr<InputPoller> poller_;
    int activity_ = 0;
    std::vector<JoystickEvent> events_;
};

TEST_F(PollTest, AHeldButtonIsOnePressAndOnlyButtonsReachThePendingPresses) {
    EXPECT_EQ(ticker_->interval_ms(), 16);
    sticks_->sticks[0].buttons[1] = true;
    // Only the first of the five polls sees the button go from up to down, so the count stays at
    // 1.
    for (int i = 0; i < 5; ++i) poll();
    EXPECT_EQ(activity_, 1);
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P1_A"}));

    sticks_->sticks[0].hats[0] = {1, 0};
    sticks_->sticks[1].axes[0] = 0.9;
    // The press of button 1 was counted above, so this poll adds three: the hat, the axis at 0.9
    // and button 4 of joystick 2, taking activity from 1 to 4.
    sticks_->sticks[0].buttons[1] = false;  // a release does nothing
    sticks_->sticks[2].buttons[4] = true;   // unmapped: activity only
    poll();
    EXPECT_EQ(activity_, 4);
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P1_A"}));
    // The test window hears of it only while it is open.
    EXPECT_TRUE(events_.empty());
}

TEST_F(PollTest, AxisFiresOnEnteringTheZoneOrAStepInsideItAndHatsOnEveryChange) {
    state_.modes.test_window_open = true;
    // With the zone starting at 0.6 and a step of 0.15: 0.55 to 0.65 enters the zone, 0.65 to 0.75
    // moves too little, 0.65 to 0.85 moves 0.2, 0.9 to 0.0 leaves the zone, and -0.5 to -0.7
    // enters it on the negative side.
    const std::vector<std::tuple<double, double, bool>> moves = {
        {0.55, 0.65, true}, {0.65, 0.75, false}, {0.65, 0.85, true}, {0.9, 0.0, false}, {-0.5, -0.7, true},
    };
    for (const auto& [from, to, fires] : moves) {
        sticks_->sticks[0].axes[1] = from;
        poll();
        // Read after the poll that settles the starting value, so only the move to the second
        // value is measured.
        const int before = activity_;
        const std::size_t events = events_.size();
        sticks_->sticks[0].axes[1] = to;
        poll();
        EXPECT_EQ(activity_ - before, fires ? 1 : 0) << from << " -> " << to;
        if (fires) {
            ASSERT_EQ(events_.size(), events + 1);
            EXPECT_EQ(events_.back().kind, JoystickEvent::Kind::axis_motion);
            EXPECT_EQ(events_.back().axis, 1);
            EXPECT_DOUBLE_EQ(events_.back().value, to);
        }
    }
    // Brings the axis back to rest, so the hat checks below count nothing but the hat.
    sticks_->sticks[0].axes[1] = 0.0;
    poll();

    // A hat to a side and back to the centre: two counted changes.
    const int before = activity_;
    sticks_->sticks[2].hats[0] = {-1, 1};
    poll();
    sticks_->sticks[2].hats[0] = {0, 0};
    poll();
    EXPECT_EQ(activity_ - before, 2);
    ASSERT_GE(events_.size(), 2u);
    EXPECT_EQ(events_.back().kind, JoystickEvent::Kind::hat_motion);
    EXPECT_EQ(events_.back().joy, 2);
    EXPECT_EQ(events_.back().hat, (std::pair<int, int>{0, 0}));
}

TEST_F(PollTest, AFailingReadCountsAsReleasedAndQuittingEndsThePoll) {
    // Joystick 1's button 1 is mapped, as P2_A, so the empty pending presses come from the failed
    // read and not from a missing mapping.
    sticks_->sticks[1].failing_button = 1;
    sticks_->sticks[1].buttons[1] = true;
    poll();
    EXPECT_EQ(activity_, 0);
    EXPECT_TRUE(state_.effects.pending_presses.empty());
    // A re-enumeration forgets the previous states: a held button presses again.
    sticks_->sticks[0].buttons[9] = true;
    poll();
    poller_->refresh_joysticks();
    // One reopen() from SetUp and one from the call above.
    EXPECT_EQ(sticks_->reopened, 2);
    poll();
    // The same held button counts once before and once after the enumeration; the pending presses
    // are a set, so its name appears there once.
    EXPECT_EQ(activity_, 2);
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P1_START"}));

    // The timer is still running here: the next poll sees the flag and stops it.
    state_.modes.force_exit = true;
    poll();
    EXPECT_FALSE(ticker_->active());
}

TEST_F(PollTest, WithoutAnOpenJoystickThePollRestsUntilAnEnumerationFindsOne) {
    // The sticks are set aside for plugging in again later; the clear() makes the list surely
    // empty, since a moved-from vector has no promised content.
    std::vector<ScriptedJoysticks::Stick> plugged = std::move(sticks_->sticks);
    sticks_->sticks.clear();
    poller_->refresh_joysticks();
    poll();  // the poll running finds nothing to read and stops its timer
    EXPECT_FALSE(ticker_->active());
    poller_->refresh_joysticks();
    EXPECT_FALSE(ticker_->active());

    sticks_->sticks = std::move(plugged);
    // The timer had stopped by itself, but check_inputs() ran in SetUp, so finding joysticks is
    // enough to start it again.
    poller_->refresh_joysticks();
    EXPECT_TRUE(ticker_->active());
    EXPECT_EQ(ticker_->interval_ms(), 16);
    poll();
    sticks_->sticks[1].buttons[1] = true;
    poll();
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P2_A"}));

    // A poll that never started is not started by an enumeration.
    AppState other;
    // This poller gets a joystick and an enumeration but no check_inputs(), the one difference
    // that keeps its timer idle.
    auto t = std::make_unique<ManualTicker>();
    ManualTicker* idle = t.get();
    InputPoller never(other, std::move(t));
    auto r = std::make_unique<ScriptedJoysticks>();
    r->sticks.resize(1);
    never.set_reader(std::move(r));
    never.refresh_joysticks();
    EXPECT_FALSE(idle->active());
}

}  // namespace
}  // namespace vx::app
