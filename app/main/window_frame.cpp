/*
 * Works out where a window goes and what its title says. Placement runs from a monitor rectangle
 * parsed out of xrandr text, through its overlap with the desktop's free area, to a client area
 * that leaves room for the frame. The title's runtime label comes from an environment reader, a
 * kernel release and a system name passed in as arguments. Only process_env, kernel_release and
 * system_name ask the system themselves.
 */
#include <charconv>
#include "window_frame.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#ifndef _WIN32
#include <sys/utsname.h>
#endif

#include "vx/platform_info.hpp"
#include "vx/text.hpp"

namespace vx::app {

std::optional<ScreenRect> parse_xrandr_monitor0(const std::string& output) {
    std::istringstream in(output);
    std::string line;
    static const std::regex geometry(R"((\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+))");
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.rfind("0:", 0) != 0) continue;
        std::smatch m;
        if (!std::regex_search(t, m, geometry)) return std::nullopt;
        int v[4] = {};
        // The pattern captures width, height, x, y, while ScreenRect starts with left and top. "0:
        // +*A 1920/344x1080/194+1280+0 A" thus becomes {1280, 0, 1920, 1080}.
        const int groups[4] = {3, 4, 1, 2};
        for (int i = 0; i < 4; ++i) {
            const std::string digits = m[groups[i]];
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v[i]);
            if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;  // too large
        }
        const ScreenRect r{v[0], v[1], v[2], v[3]};
        if (r.width > 0 && r.height > 0) return r;
        return std::nullopt;
    }
    return std::nullopt;
}

ScreenRect fit_main_window(const ScreenRect& monitor, int width, int height) {
    ScreenRect r;
    // The floor of 200 is applied last and wins: a monitor 150 wide gives 200, and the negative
    // centring offset is then clamped to 0.
    r.width = std::max(200, std::min(width, monitor.width));
    r.height = std::max(200, std::min(height, monitor.height));
    r.left = monitor.left + std::max(0, (monitor.width - r.width) / 2);
    r.top = monitor.top;
    return r;
}

ScreenRect overlap_or_first(const ScreenRect& monitor, const ScreenRect& free_area) {
    const int left = std::max(monitor.left, free_area.left);
    const int top = std::max(monitor.top, free_area.top);
    const int right = std::min(monitor.left + monitor.width, free_area.left + free_area.width);
    const int bottom = std::min(monitor.top + monitor.height, free_area.top + free_area.height);
    // Rectangles that do not meet give a zero or negative difference here, so they take this
    // branch too.
    if (right - left < 200 || bottom - top < 200) return monitor;
    return {left, top, right - left, bottom - top};
}

ScreenRect place_framed_window(const ScreenRect& area, int width, int height, const FrameEdges& frame) {
    const int across = frame.left + frame.right, down = frame.top + frame.bottom;
    ScreenRect r;
    // The frame comes off after the limit to the area. Asking 1080 high in an area of 1040 with
    // edges 31 and 8 gives 1001, and 31 + 1001 + 8 fills it.
    r.width = std::max(200, std::min(width, area.width) - across);
    r.height = std::max(200, std::min(height, area.height) - down);
    r.left = area.left + std::max(0, (area.width - r.width - across) / 2) + frame.left;
    r.top = area.top + frame.top;
    return r;
}

EnvLookup process_env() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        // A variable set to nothing still yields an empty string, not nullopt.
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

bool _is_wsl_runtime(const EnvLookup& env, const std::string& release) {
    return wsl_signs(env("WSL_INTEROP").value_or(""), env("WSL_DISTRO_NAME").value_or(""), release);
}

std::string kernel_release() {
#ifdef _WIN32
    return {};
#else
    struct utsname u {};
    if (uname(&u) == 0) return u.release;
    std::ifstream in("/proc/sys/kernel/osrelease");
    std::string s;
    std::getline(in, s);
    return s;
#endif
}

std::string system_name() {
#ifdef _WIN32
    return "Windows";
#else
    struct utsname u {};
    if (uname(&u) == 0) return u.sysname;
    return {};
#endif
}

std::string _runtime_label(const EnvLookup& env, const std::string& release, const std::string& sys) {
    // Tested before the system name, which would otherwise be the label under WSL as well.
    if (_is_wsl_runtime(env, release)) {
        const std::string distro = trim(env("WSL_DISTRO_NAME").value_or(""));
        return distro.empty() ? "WSL" : "WSL " + distro;
    }
    return sys.empty() ? "Unknown" : sys;
}

std::string window_title(const std::string& version, const std::string& runtime, const std::string& endpoint) {
    std::string title = "VEXILON [" + version + " | " + runtime + "]";
    if (!endpoint.empty()) title += " @ " + endpoint;
    return title;
}

}  // namespace vx::app
