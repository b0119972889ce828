#pragma once
// The optional parts of the desktop application, probed once at start. A
// missing one switches its feature off for the run and, for most, prints a
// "DEBUG: " console line naming it.
//
// What this build always links has no missing path: the game-input library
// (its start can still fail, see sdl_runtime), the image facility, the audio
// analysis, the FX library, the animation registry, the effects engine, the
// service client, the serial port listing and the theme module.

#include <filesystem>
#include <optional>
#include <ostream>

#include "app_modules.hpp"

namespace vx::app {

struct Components {
    bool tray = false;  // a system tray the toolkit can use
    bool sdl = true;
    bool images = true;
    std::optional<std::filesystem::path> video_decoder;  // the ffmpeg program
    bool help_window = false;
    bool game_manager_window = false;
    bool audio_fx = true;
    bool fx_library = true;
    bool animation_registry = true;
    bool effects = true;
    bool virtual_deck = false;
    bool service_client = true;
    bool serial_listing = true;
    bool led_tests = false;
    bool theme = true;
};

// Probes in the table's order and prints the lines of what is missing.
// `with_tray`: the toolkit runs, so the tray can be asked for (not in the
// smoke test, which starts no toolkit). `with_late_parts`: the LED test
// routines and the theme, which the smoke test does not reach.
Components probe_components(const AppModules& modules, std::ostream& out, bool with_tray, bool with_late_parts);

}  // namespace vx::app
