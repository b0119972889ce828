/*
 * Works out which optional parts the program can use in this run and prints one DEBUG line for
 * each one found missing. The result is a single Components value: the tray answer comes from Qt,
 * the video decoder from a search of the disk, and the rest from what the given AppModules holds.
 * Nothing here fails on a missing part; it is only recorded as absent.
 */
#include "components.hpp"

#include <cstdlib>
#include <system_error>

#include <QSystemTrayIcon>

#include "asset_path.hpp"
#include "vx/text.hpp"

namespace vx::app {

namespace {

// Uses the error_code overloads, so a missing or unreadable path gives false instead of an
// exception. One execute bit for owner, group or others is enough; it does not test whether the
// current user holds that bit.
bool is_runnable(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return false;
    const auto perms = std::filesystem::status(p, ec).permissions();
    return (perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                     std::filesystem::perms::others_exec)) != std::filesystem::perms::none;
}

}  // namespace

std::optional<std::filesystem::path> find_ffmpeg() {
#ifdef _WIN32
    const char* exe = "ffmpeg.exe";
    const char sep = ';';
#else
    const char* exe = "ffmpeg";
    const char sep = ':';
#endif
    // The bundled copy wins over PATH, so an installed ffmpeg is used only when none ships with
    // the program.
    const auto bundled = asset_path(exe);
    if (is_runnable(bundled)) return bundled;
    for (const auto& dir : split(env_or("PATH"), sep)) {
        // An empty entry would leave the bare file name, which would be looked up in the current
        // directory.
        if (dir.empty()) continue;
        const auto candidate = std::filesystem::path(dir) / exe;
        if (is_runnable(candidate)) return candidate;
    }
    return std::nullopt;
}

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
    // Without this flag the LED test field keeps its initial value and no line is printed, as with
    // the tray above.
    if (with_late_parts) {
        c.led_tests = modules.led_tests;
        if (!c.led_tests) out << "DEBUG: ArcadeTester not found. LED Tests disabled." << std::endl;
    }
    return c;
}

}  // namespace vx::app
