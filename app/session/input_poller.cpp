/*
 * Turns joystick state into events by comparing each poll with the one before. check_inputs allows
 * polling and runs the first poll; the ticker then repeats poll_once, which stops it when no
 * joystick is open or the application is leaving. refresh_joysticks enumerates again and can
 * restart a stopped ticker. Changes go to the activity callback, mapped button presses to the
 * effects' pending presses, and all of them to the test callback while the test window is open.
 */
#include "input_poller.hpp"

#include <cmath>

#include "guarded.hpp"

namespace vx::app {

const std::map<std::string, std::string>& INPUT_MAP() {
    static const std::map<std::string, std::string> map = {
        {"0_1", "P1_A"}, {"0_7", "P1_B"},     {"0_2", "P1_C"}, {"0_0", "P1_X"},      {"0_3", "P1_Y"},     {"0_5", "P1_Z"},
        {"0_9", "P1_START"}, {"0_12", "MENU"}, {"0_6", "REWIND"}, {"1_1", "P2_A"}, {"1_7", "P2_B"},     {"1_2", "P2_C"},
        {"1_0", "P2_X"}, {"1_3", "P2_Y"},     {"1_5", "P2_Z"}, {"1_9", "P2_START"},
    };
    return map;
}

void InputPoller::refresh_joysticks() {
    // After reopening, an index may stand for another device, so old values must not be compared
    // with new ones. With no history, controls count as released, centred and at zero: a button
    // held through the refresh counts as a new press.
    _joy_prev_buttons.clear();
    _joy_prev_hats.clear();
    _joy_prev_axes.clear();
    if (reader_) guarded("joystick enumeration", [this] { reader_->reopen(); });
    // Before the first check_inputs, an enumeration alone does not start the timer.
    if (polling_) resume();
}

void InputPoller::check_inputs() {
    polling_ = true;
    resume();
    guarded("joystick poll", [this] { poll_once(); });
}

bool InputPoller::anything_to_read() const {
    int n = 0;
    // Without a reader n stays 0, so poll_once returns before it uses reader_.
    if (reader_) guarded("joystick count", [&] { n = reader_->count(); });
    return n > 0;
}

void InputPoller::resume() {
    // Joysticks are only seen after an enumeration: with none open, a poll
    // every 16 ms would wake an idle cabinet for nothing until the next one.
    if (ticker_->active() || state_.modes.force_exit.load() || !anything_to_read()) return;
    ticker_->start(INTERVAL_MS, [this] { guarded("joystick poll", [this] { poll_once(); }); });
}

void InputPoller::activity() {
    if (on_activity) guarded("activity", [this] { on_activity(); });
}

void InputPoller::to_test_window(const JoystickEvent& e) {
    if (state_.modes.test_window_open && on_test_event) guarded("input test event", [&] { on_test_event(e); });
}

void InputPoller::poll_once() {
    if (state_.modes.force_exit.load()) {
        ticker_->stop();
        return;
    }
    if (!anything_to_read()) {
        ticker_->stop();
        return;
    }
    reader_->update();
    const int joysticks = reader_->count();
    for (int j = 0; j < joysticks; ++j) {
        // Buttons: press edges only.
        const int nb = std::max(0, reader_->button_count(j));
        std::vector<int> prev_b = _joy_prev_buttons[j];
        // No history yet, or a changed button count: all buttons start as released, which also
        // keeps prev_b[b] within bounds below.
        if (static_cast<int>(prev_b.size()) != nb) prev_b.assign(nb, 0);
        std::vector<int> now_b(nb, 0);
        for (int b = 0; b < nb; ++b) {
            now_b[b] = reader_->button(j, b).value_or(false) ? 1 : 0;
            if (!now_b[b] || prev_b[b]) continue;
            activity();
            // Button 7 of joystick 0 gives the key "0_7", which is P1_B. A button outside the map
            // queues no press but still counts as activity and still reaches the test window.
            const auto it = INPUT_MAP().find(std::to_string(j) + "_" + std::to_string(b));
            if (it != INPUT_MAP().end()) state_.effects.pending_presses.insert(it->second);
            JoystickEvent e;
            e.kind = JoystickEvent::Kind::button_down;
            e.joy = j;
            e.button = b;
            to_test_window(e);
        }
        _joy_prev_buttons[j] = std::move(now_b);

        // Hats: any change, back to the centre too.
        const int nh = std::max(0, reader_->hat_count(j));
        std::vector<std::pair<int, int>> prev_h = _joy_prev_hats[j];
        if (static_cast<int>(prev_h.size()) != nh) prev_h.assign(nh, {0, 0});
        std::vector<std::pair<int, int>> now_h(nh, {0, 0});
        for (int h = 0; h < nh; ++h) {
            now_h[h] = reader_->hat(j, h).value_or(std::pair<int, int>{0, 0});
            if (now_h[h] == prev_h[h]) continue;
            activity();
            JoystickEvent e;
            e.kind = JoystickEvent::Kind::hat_motion;
            e.joy = j;
            e.hat = now_h[h];
            to_test_window(e);
        }
        _joy_prev_hats[j] = std::move(now_h);

        // Axes: entering the active zone, or a step of 0.15 inside it.
        const int na = std::max(0, reader_->axis_count(j));
        std::vector<double> prev_a = _joy_prev_axes[j];
        if (static_cast<int>(prev_a.size()) != na) prev_a.assign(na, 0.0);
        std::vector<double> now_a(na, 0.0);
        for (int a = 0; a < na; ++a) {
            double v = reader_->axis(j, a).value_or(0.0);
            // A NaN stored as the previous value would make both comparisons of the next poll
            // false and hide a real movement.
            if (!std::isfinite(v)) v = 0.0;
            now_a[a] = v;
            const double p = prev_a[a];
            // A hair below the thresholds: an axis value is a step count over
            // 32767, so 0.15 of travel must not miss by a rounding error.
            constexpr double eps = 1e-9;
            const bool enters = std::fabs(v) >= AXIS_ACTIVE - eps && std::fabs(p) < AXIS_ACTIVE - eps;
            // The step is measured from the previous poll, not from the last event: inside the
            // zone, a change of 0.15 in one poll is reported, the same travel as 0.10 and then
            // 0.05 is not. Falling back out of the zone sends nothing.
            const bool moves = std::fabs(v - p) >= AXIS_STEP - eps && std::fabs(v) >= AXIS_ACTIVE - eps;
            if (!enters && !moves) continue;
            activity();
            JoystickEvent e;
            e.kind = JoystickEvent::Kind::axis_motion;
            e.joy = j;
            e.axis = a;
            e.value = v;
            to_test_window(e);
        }
        _joy_prev_axes[j] = std::move(now_a);
    }
}

}  // namespace vx::app
