#include "vx/platform_info.hpp"

#include "vx/file_text.hpp"
#include "vx/text.hpp"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "vx/win_text.hpp"

#include <cstdio>
#endif

namespace vx {

bool is_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
}

bool is_wsl(const std::filesystem::path& kernel_release_file) {
    if (!env_or("WSL_INTEROP").empty() || !env_or("WSL_DISTRO_NAME").empty()) return true;
    const auto release = read_file_text(kernel_release_file);
    return release && to_lower(*release).find("microsoft") != std::string::npos;
}

bool has_display() {
#ifdef _WIN32
    return true;
#else
    return !env_or("DISPLAY").empty() || !env_or("WAYLAND_DISPLAY").empty();
#endif
}

void attach_windows_console() {
#ifdef _WIN32
    if (GetConsoleWindow() != nullptr) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole()) return;
    SetConsoleOutputCP(CP_UTF8);
    FILE* f = nullptr;
    freopen_s(&f, "CONOUT$", "w", stdout);
    freopen_s(&f, "CONOUT$", "w", stderr);
    freopen_s(&f, "CONIN$", "r", stdin);
    setvbuf(stdout, nullptr, _IOLBF, 4096);
    setvbuf(stderr, nullptr, _IOLBF, 4096);
#endif
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
#ifdef _WIN32
    int n = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n)) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(win::narrow(wide[i]));
        LocalFree(wide);
        return out;
    }
#endif
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i] ? argv[i] : "");
    return out;
}

}  // namespace vx
