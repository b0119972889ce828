// The joystick poll over SDL2's own virtual joysticks under the dummy video
// driver: what a real stick's buttons, hats and axes become.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <SDL.h>

#include "input_poller.hpp"
#include "sdl_joystick_reader.hpp"

namespace vx::app {
namespace {

class SdlPoll : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // A stick that comes and goes first: SDL's instance ids are never
        // reused, so from here on they differ from the enumeration index.
        const int gone = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 0, 1, 0);
        ASSERT_GE(gone, 0) << SDL_GetError();
        SDL_JoystickDetachVirtual(gone);

        auto reader = std::make_unique<SdlJoystickReader>();
        reader_ = reader.get();
        auto t = std::make_unique<ManualTicker>();
        ticker_ = t.get();
        poller_ = std::make_unique<InputPoller>(state_, std::move(t));
        poller_->set_reader(std::move(reader));
        poller_->on_activity = [this] { ++activity_; };
        poller_->on_test_event = [this](const JoystickEvent& e) { events_.push_back(e); };
        // The restart drops virtual sticks: they are attached after it.
        poller_->refresh_joysticks();
        for (int i = 0; i < 3; ++i) ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 13, 1), 0);
        reader_->open_all();
        ASSERT_EQ(reader_->count(), 3);
        for (int i = 0; i < 3; ++i) sticks_.push_back(SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i)));
        ASSERT_NE(SDL_JoystickInstanceID(sticks_[0]), 0);
        poller_->check_inputs();
    }
    void TearDown() override {
        poller_.reset();
        for (int i = SDL_NumJoysticks() - 1; i >= 0; --i) SDL_JoystickDetachVirtual(i);
        SDL_Quit();
    }
    void poll() { ASSERT_TRUE(ticker_->fire()); }
    static Sint16 raw(double v) { return static_cast<Sint16>(std::lround(v * 32767.0)); }

    AppState state_;
    SdlJoystickReader* reader_ = nullptr;
    ManualTicker* ticker_ = nullptr;
    std::unique_ptr<InputPoller> poller_;
    std::vector<SDL_Joystick*> sticks_;
    int activity_ = 0;
    std::vector<JoystickEvent> events_;
};

TEST_F(SdlPoll, AHeldButtonOfTheFirstStickIsOnePressOfPlayerOne) {
    SDL_JoystickSetVirtualButton(sticks_[0], 1, 1);
    for (int i = 0; i < 5; ++i) poll();
    EXPECT_EQ(activity_, 1);
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P1_A"}));

    // Hats and axes count as activity and add no press.
    SDL_JoystickSetVirtualHat(sticks_[0], 0, SDL_HAT_LEFTUP);
    SDL_JoystickSetVirtualAxis(sticks_[2], 0, raw(0.9));
    poll();
    EXPECT_EQ(activity_, 3);
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P1_A"}));

    // The second stick is player 2 however SDL numbers it.
    SDL_JoystickSetVirtualButton(sticks_[1], 1, 1);
    poll();
    EXPECT_EQ(state_.effects.pending_presses, (std::set<std::string>{"P1_A", "P2_A"}));
}

TEST_F(SdlPoll, AxesFireOnEnteringTheZoneOrAStepInsideItAndHatsOnEveryChange) {
    state_.modes.test_window_open = true;
    const std::vector<std::tuple<double, double, bool>> moves = {
        {0.55, 0.65, true}, {0.65, 0.75, false}, {0.65, 0.85, true}, {0.9, 0.0, false},
    };
    for (const auto& [from, to, fires] : moves) {
        SDL_JoystickSetVirtualAxis(sticks_[0], 1, raw(from));
        poll();
        const int before = activity_;
        const std::size_t seen = events_.size();
        SDL_JoystickSetVirtualAxis(sticks_[0], 1, raw(to));
        poll();
        EXPECT_EQ(activity_ - before, fires ? 1 : 0) << from << " -> " << to;
        if (fires) {
            ASSERT_EQ(events_.size(), seen + 1);
            EXPECT_NEAR(events_.back().value, to, 1e-4);
        }
    }
    // The far end of SDL's range reads -1.
    SDL_JoystickSetVirtualAxis(sticks_[2], 0, -32768);
    poll();
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().joy, 2);
    EXPECT_DOUBLE_EQ(events_.back().value, -1.0);

    // A hat of the third stick to the lower right and back to the centre.
    const int before = activity_;
    SDL_JoystickSetVirtualHat(sticks_[2], 0, SDL_HAT_RIGHTDOWN);
    poll();
    ASSERT_EQ(events_.back().kind, JoystickEvent::Kind::hat_motion);
    EXPECT_EQ(events_.back().hat, (std::pair<int, int>{1, -1}));
    SDL_JoystickSetVirtualHat(sticks_[2], 0, SDL_HAT_CENTERED);
    poll();
    EXPECT_EQ(activity_ - before, 2);
    EXPECT_EQ(events_.back().hat, (std::pair<int, int>{0, 0}));
    EXPECT_TRUE(state_.effects.pending_presses.empty());
}

}  // namespace
}  // namespace vx::app
