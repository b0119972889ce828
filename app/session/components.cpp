/*
 * Works out which optional parts this run has, asking the toolkit for the tray, a lookup for
 * ffmpeg, and the modules table for the windows, the deck and the LED tests. A part that was asked
 * for and is missing gets its console line in passing. Fields not set here keep the defaults of
 * the struct.
 */
#include "components.hpp"

#include <cstdlib>
#include <system_error>

#include <QSystemTrayIcon>

#include "ffmpeg_lookup.hpp"
#include "vx/text.hpp"

namespace vx::app {

Components probe_components(const AppModules& modules, std::ostream& out, bool with_tray, bool with_late_parts) {
    Components c;
    if (with_tray) {
        c.tray = QSystemTrayIcon::isSystemTrayAvailable();
        if (!c.tray) out << "DEBUG: QSystemTrayIcon not found. Tray features disabled." << std::endl;
    }
    c.video_decoder = find_ffmpeg();
    if (!c.video_decoder) out << "DEBUG: ffmpeg not found. Video playback disabled." << std::endl;
    c.help_window = static_cast<bool>(modules.help_window);
    if (!c.help_window) out << "DEBUG: QNHelp not found. Help disabled." << std::endl;
    c.game_manager_window = static_cast<bool>(modules.game_manager_window);
    if (!c.game_manager_window) out << "DEBUG: VXGameManager not found. Game Manager disabled." << std::endl;
    c.virtual_deck = modules.virtual_deck;
    if (!c.virtual_deck) out << "DEBUG: VXConsoleEmulator not found. Vyra tab disabled." << std::endl;
    // When skipped, led_tests stays false and no line is printed for it.
    if (with_late_parts) {
        c.led_tests = modules.led_tests;
        if (!c.led_tests) out << "DEBUG: ArcadeTester not found. LED Tests disabled." << std::endl;
    }
    return c;
}

}  // namespace vx::app
