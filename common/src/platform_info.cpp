#include "vx/platform_info.hpp"

#include "vx/file_text.hpp"
#include "vx/text.hpp"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "vx/win_text.hpp"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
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

bool wsl_signs(std::string_view wsl_interop, std::string_view wsl_distro_name, std::string_view kernel_release) {
    if (!wsl_interop.empty() || !wsl_distro_name.empty()) return true;
    return to_lower(kernel_release).find("microsoft") != std::string::npos;
}

bool is_wsl(const std::filesystem::path& kernel_release_file) {
    return wsl_signs(env_or("WSL_INTEROP"), env_or("WSL_DISTRO_NAME"),
                     read_file_text(kernel_release_file).value_or(""));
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

// Points `stream` (descriptor `fd`) at the console's `device`, unbuffered so
// that each line (written whole by the programs) reaches it at once.
void reopen_on_console(FILE* stream, int fd, const char* device, bool output) {
    FILE* f = nullptr;
    if (freopen_s(&f, device, output ? "w" : "r", stream) != 0 || _fileno(stream) < 0) {
        // Wine's C runtime refuses to reopen a stream that began without a
        // handle, as a program started without a console has them (and says
        // so with no error): the stream is given a descriptor of the device.
        const HANDLE h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(h), output ? _O_WRONLY : _O_RDONLY);
        if (opened < 0) {
            CloseHandle(h);
            return;
        }
        if (opened != fd) {
            const bool moved = _dup2(opened, fd) == 0;
            _close(opened);
            if (!moved) return;
        }
#ifndef _UCRT
        stream->_file = fd;
#endif
    }
    if (output) setvbuf(stream, nullptr, _IONBF, 0);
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
    // (The C runtime buffers a "line-buffered" stream fully: hence unbuffered.)
    if (!keep_out) reopen_on_console(stdout, 1, "CONOUT$", true);
    if (!keep_err) reopen_on_console(stderr, 2, "CONOUT$", true);
    if (!keep_in) reopen_on_console(stdin, 0, "CONIN$", false);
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
