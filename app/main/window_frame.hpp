#pragma once
// Widget-free rules of the main window's frame: the title, the runtime label,
// and where the window goes on the first monitor.

#include <functional>
#include <optional>
#include <string>

namespace vx::app {

inline constexpr int MAIN_WINDOW_W = 1920;
inline constexpr int MAIN_WINDOW_H = 1080;

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The first monitor from `xrandr --listmonitors` output: the first line that,
// trimmed, begins with "0:", read as W/mmxH/mm+X+Y. Nothing when there is no
// such line or a size is not above 0.
std::optional<ScreenRect> parse_xrandr_monitor0(const std::string& output);

// The window asked for (w by h), never larger than the monitor nor smaller
// than 200 in either direction, centred horizontally at the monitor's top.
ScreenRect fit_main_window(const ScreenRect& monitor, int width, int height);

// What a window manager draws around a window's client area.
struct FrameEdges {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const FrameEdges&) const = default;
};

// Where the monitor and the desktop's free area (the screen less its panels
// and docks) overlap; the monitor alone when they do not.
ScreenRect overlap_or_first(const ScreenRect& monitor, const ScreenRect& free_area);

// The client area of a window whose frame, title bar included, is as large as
// asked (width by height) but never larger than `area`, centred horizontally
// at the area's top. The client area is never smaller than 200 either way.
ScreenRect place_framed_window(const ScreenRect& area, int width, int height, const FrameEdges& frame);

// Environment reader (nothing when unset); tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
EnvLookup process_env();

// WSL_INTEROP or WSL_DISTRO_NAME set and not empty, or "microsoft" in the
// lower-cased kernel release (wsl_signs).
bool _is_wsl_runtime(const EnvLookup& env, const std::string& kernel_release);
std::string kernel_release();

// "WSL <distro>" / "WSL" under WSL, else the system's name ("Linux",
// "Windows"), "Unknown" when it cannot be read.
std::string _runtime_label(const EnvLookup& env, const std::string& kernel_release, const std::string& system_name);
std::string system_name();

// "VEXILON [<version> | <runtime>]" and " @ <endpoint>" when there is one.
std::string window_title(const std::string& version, const std::string& runtime, const std::string& endpoint);

}  // namespace vx::app
