#pragma once
// The game-input and audio library (SDL2 with SDL2_mixer): start-up, the
// smoke test's display check, the start-up sound and shut-down.

#include <filesystem>
#include <optional>
#include <string>

namespace vx::app::sdl {

inline constexpr const char* LIBRARY_NAME = "SDL2";

// Off Windows: names the "dummy" driver for video (and audio when asked)
// unless the environment already names one. `only_without_display`: only
// when neither DISPLAY nor WAYLAND_DISPLAY is set.
void use_dummy_drivers(bool audio_too, bool only_without_display);

// Starts the display part, opens a 1 by 1 display and shuts the display part
// again; the library's error text on failure.
std::optional<std::string> check_test_display();

// Starts the library with its display and joystick parts; the error text on
// failure (the features then stay off). Then starts the mixer when it is not
// running yet, ignoring its failure.
std::optional<std::string> start();
bool is_on();

// Plays a WAV file once through the mixer; false when it could not start.
bool play_sound_once(const std::filesystem::path& wav);

// Closes the mixer and the library (its audio subsystem stays to the end of
// the process); safe to call more than once.
void shutdown();

}  // namespace vx::app::sdl
