// Starts a program as the front-end and the launcher start one on Windows:
// detached, with no console and no standard handles of its own, and waits for
// it (two minutes at most). Its exit code is the program's; 120 when it cannot
// be started, 121 when it is still running at the end of the wait.
//   vx_detached_start <program.exe> [args...]

#include <windows.h>

#include <string>

#include "vx/win_text.hpp"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 120;
    std::wstring line;
    for (int i = 1; i < argc; ++i) line += (i > 1 ? L" " : L"") + vx::win::quote_arg(argv[i]);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi))
        return 120;
    CloseHandle(pi.hThread);
    DWORD code = 121;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    else TerminateProcess(pi.hProcess, 121);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
