#pragma once
// The joystick poll's reader over SDL2: joystick numbers are enumeration
// indices (never SDL's instance ids), the library's joystick state is
// brought up to date before each poll without pumping an event queue, and
// input counts while no SDL window has the focus. Axis values are SDL's
// value over 32767, clamped to -1..1. GUI thread only; the library must be
// started (sdl::start) before the first call.

#include <vector>

#include "input_poller.hpp"

struct _SDL_Joystick;

namespace vx::app {

class SdlJoystickReader : public JoystickReader {
public:
    SdlJoystickReader() = default;
    ~SdlJoystickReader() override;
    SdlJoystickReader(const SdlJoystickReader&) = delete;
    SdlJoystickReader& operator=(const SdlJoystickReader&) = delete;

    // The joystick part restarted, then open_all().
    void reopen() override;
    // Closes what is open and opens every joystick the library lists now,
    // in enumeration order (a joystick attached since the last restart
    // included).
    void open_all();
    void update() override;
    int count() const override { return static_cast<int>(sticks_.size()); }
    int button_count(int joy) const override;
    int hat_count(int joy) const override;
    int axis_count(int joy) const override;
    std::optional<bool> button(int joy, int button) const override;
    std::optional<std::pair<int, int>> hat(int joy, int hat) const override;
    std::optional<double> axis(int joy, int axis) const override;

    // SDL's value of an axis as the poll reads it.
    static double axis_value(int raw);

private:
    _SDL_Joystick* stick(int joy) const;
    void close_all();

    std::vector<_SDL_Joystick*> sticks_;
};

}  // namespace vx::app
