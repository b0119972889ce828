/*
 * Keeps an SDL handle for each joystick that opens and answers the poll's reads from them. The
 * reads go through stick(), which gives null for a number out of range or while the joystick part
 * is down, so the caller answers 0 or no value instead of touching a dead handle. reopen() or
 * open_all() has to run before there is anything to count, and update() before the reads for them
 * to be current.
 */
#include "sdl_joystick_reader.hpp"

#include <algorithm>

#include <SDL.h>

namespace vx::app {

SdlJoystickReader::~SdlJoystickReader() { close_all(); }

void SdlJoystickReader::close_all() {
    // Handles of a joystick part that was shut down meanwhile are gone already.
    if (SDL_WasInit(SDL_INIT_JOYSTICK))
        for (SDL_Joystick* j : sticks_)
            if (j) SDL_JoystickClose(j);
    // Emptied even when SDL is already down, so neither a later read nor a second close meets an
    // old handle.
    sticks_.clear();
}

void SdlJoystickReader::reopen() {
    close_all();
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    // On failure sticks_ is already empty, so count() answers 0 and nothing is read.
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
    open_all();
}

void SdlJoystickReader::open_all() {
    close_all();
    if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return;
    // The poll reads the state itself: no joystick events pile up in a
    // queue nobody empties.
    SDL_JoystickEventState(SDL_IGNORE);
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i)
        if (SDL_Joystick* j = SDL_JoystickOpen(i)) sticks_.push_back(j);
}

void SdlJoystickReader::update() {
    if (!sticks_.empty() && SDL_WasInit(SDL_INIT_JOYSTICK)) SDL_JoystickUpdate();
}

SDL_Joystick* SdlJoystickReader::stick(int joy) const {
    if (joy < 0 || joy >= count() || !SDL_WasInit(SDL_INIT_JOYSTICK)) return nullptr;
    return sticks_[static_cast<std::size_t>(joy)];
}

int SdlJoystickReader::button_count(int joy) const {
    SDL_Joystick* j = stick(joy);
    return j ? std::max(0, SDL_JoystickNumButtons(j)) : 0;
}

int SdlJoystickReader::hat_count(int joy) const {
    SDL_Joystick* j = stick(joy);
    return j ? std::max(0, SDL_JoystickNumHats(j)) : 0;
}

int SdlJoystickReader::axis_count(int joy) const {
    SDL_Joystick* j = stick(joy);
    return j ? std::max(0, SDL_JoystickNumAxes(j)) : 0;
}

std::optional<bool> SdlJoystickReader::button(int joy, int button) const {
    SDL_Joystick* j = stick(joy);
    if (!j || button < 0 || button >= SDL_JoystickNumButtons(j)) return std::nullopt;
    return SDL_JoystickGetButton(j, button) != 0;
}

std::optional<std::pair<int, int>> SdlJoystickReader::hat(int joy, int hat) const {
    SDL_Joystick* j = stick(joy);
    if (!j || hat < 0 || hat >= SDL_JoystickNumHats(j)) return std::nullopt;
    const Uint8 v = SDL_JoystickGetHat(j, hat);
    // A diagonal carries two bits, one for each direction pair: right with up gives {1, 1}, and a
    // centred hat gives {0, 0}.
    const int x = (v & SDL_HAT_RIGHT) ? 1 : (v & SDL_HAT_LEFT) ? -1 : 0;
    const int y = (v & SDL_HAT_UP) ? 1 : (v & SDL_HAT_DOWN) ? -1 : 0;
    return std::pair<int, int>{x, y};
}

std::optional<double> SdlJoystickReader::axis(int joy, int axis) const {
    SDL_Joystick* j = stick(joy);
    if (!j || axis < 0 || axis >= SDL_JoystickNumAxes(j)) return std::nullopt;
    return axis_value(SDL_JoystickGetAxis(j, axis));
}

// SDL's range is -32768 to 32767, so the lowest value divides to about -1.00003 and needs the
// clamp; 16384 gives about 0.5.
double SdlJoystickReader::axis_value(int raw) { return std::clamp(raw / 32767.0, -1.0, 1.0); }

}  // namespace vx::app
