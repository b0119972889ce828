#pragma once
// Polls the game controllers every 16 ms while any is open (none is seen
// before the next enumeration): press edges of mapped buttons go to
// the effects engine's pending presses, and every press, hat change or
// decisive axis move counts as the operator's activity and reaches the input
// test window when it is open. Widget-free; the joystick library sits behind
// a small reader (the program's reads SDL2), the poller owns its timer.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppState.hpp"
#include "Ticker.hpp"

namespace vx::app {

// The joysticks as the poll reads them; joystick numbers are enumeration
// indices. A read that fails answers nothing.
class JoystickReader {
public:
    virtual ~JoystickReader() = default;
    // Re-enumerates: the library's joystick part restarted, every joystick opened.
    virtual void reopen() = 0;
    // Brings the library's view of every joystick up to date before a poll.
    virtual void update() = 0;
    virtual int count() const = 0;
    virtual int button_count(int joy) const = 0;
    virtual int hat_count(int joy) const = 0;
    virtual int axis_count(int joy) const = 0;
    virtual std::optional<bool> button(int joy, int button) const = 0;
    virtual std::optional<std::pair<int, int>> hat(int joy, int hat) const = 0;  // x, y in -1..1
    virtual std::optional<double> axis(int joy, int axis) const = 0;            // -1..1
};

// "<joystick>_<button>" -> LED name; joystick 0 is player 1, 1 is player 2.
const std::map<std::string, std::string>& INPUT_MAP();

struct JoystickEvent {
    enum class Kind { button_down, hat_motion, axis_motion };
    Kind kind = Kind::button_down;
    int joy = 0;
    int button = 0;
    std::pair<int, int> hat{0, 0};
    int axis = 0;
    double value = 0.0;
};

class InputPoller {
public:
    static constexpr int INTERVAL_MS = 16;
    static constexpr double AXIS_ACTIVE = 0.6;
    static constexpr double AXIS_STEP = 0.15;

    InputPoller(AppState& state, std::unique_ptr<Ticker> ticker, Clock clock = system_seconds)
        : state_(state), ticker_(std::move(ticker)), clock_(std::move(clock)) {}
    ~InputPoller() { stop(); }

    // The joystick library; none: no joystick is read and the poll rests.
    void set_reader(std::unique_ptr<JoystickReader> reader) { reader_ = std::move(reader); }
    // Each counted input (the window's note_activity).
    std::function<void()> on_activity;
    // Events for the input test window while it is open.
    std::function<void(const JoystickEvent&)> on_test_event;

    // Opens the controllers the library sees; the previous states are forgotten.
    // Once the poll was started, joysticks found here start it again.
    void refresh_joysticks();
    // Runs one poll at once, then one every 16 ms until the application quits;
    // while no joystick is open the timer rests.
    void check_inputs();
    void poll_once();
    void stop() { ticker_->stop(); }

    Ticker& ticker() { return *ticker_; }

    std::map<int, std::vector<int>> _joy_prev_buttons;
    std::map<int, std::vector<std::pair<int, int>>> _joy_prev_hats;
    std::map<int, std::vector<double>> _joy_prev_axes;

private:
    void activity();
    void to_test_window(const JoystickEvent& e);
    bool anything_to_read() const;
    void resume();

    AppState& state_;
    std::unique_ptr<Ticker> ticker_;
    Clock clock_;
    std::unique_ptr<JoystickReader> reader_;
    bool polling_ = false;
};

}  // namespace vx::app
