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

#ifdef _WIN32
namespace {

// A file or a pipe the starter gave the process for this stream (a log file,
// a front-end's capture): output keeps going there, console or not.
bool given_file_or_pipe(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(h);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace
#endif

void attach_windows_console() {
#ifdef _WIN32
    if (GetConsoleWindow() != nullptr) return;
    const bool keep_in = given_file_or_pipe(STD_INPUT_HANDLE);
    const bool keep_out = given_file_or_pipe(STD_OUTPUT_HANDLE);
    const bool keep_err = given_file_or_pipe(STD_ERROR_HANDLE);
    // Refused as "access denied", the process has a console already, one
    // without a window (wine gives a program its starter's console so):
    // its streams are pointed at it all the same.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED && !AllocConsole()) return;
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // The C runtime buffers a "line-buffered" stream fully: unbuffered, each
    // line (written whole by the programs) reaches the console at once.
    FILE* f = nullptr;
    if (!keep_out && freopen_s(&f, "CONOUT$", "w", stdout) == 0) setvbuf(stdout, nullptr, _IONBF, 0);
    if (!keep_err && freopen_s(&f, "CONOUT$", "w", stderr) == 0) setvbuf(stderr, nullptr, _IONBF, 0);
    if (!keep_in) freopen_s(&f, "CONIN$", "r", stdin);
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
