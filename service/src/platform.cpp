#include "lumora/platform.hpp"

#include "vx/text.hpp"

#include <fstream>
#include <limits>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#include <ctime>
#endif

namespace vx::lumora {

#ifdef _WIN32

void raise_open_file_limit() {}

int open_file_limit() { return 0; }

namespace {

// Set once a stop is asked for, from whichever thread the request arrives on;
// it stays set, as the process ends on it.
HANDLE stop_event() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

void request_stop() { SetEvent(stop_event()); }

// The system ends the process as soon as a handler of these returns (and at
// the latest after a few seconds): waiting here lets the main thread end it
// itself, with exit code 0 and its last lines written.
void request_stop_and_wait() {
    request_stop();
    Sleep(10000);
}

BOOL WINAPI on_console_event(DWORD kind) {
    switch (kind) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        request_stop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request_stop_and_wait();
        return TRUE;
    default:
        return FALSE;
    }
}

// A program without a console hears of a close request (taskkill without /f)
// and of the end of the session only through a top-level window: it is never
// shown, and never destroyed, so the requests keep arriving until the end.
LRESULT CALLBACK on_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CLOSE:
        request_stop();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        // FALSE: the end of the session was called off, and the service runs on.
        if (wparam) request_stop();
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void open_request_window() {
    WNDCLASSEXW c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = on_window_message;
    c.hInstance = GetModuleHandleW(nullptr);
    c.lpszClassName = L"LumoraStopRequests";
    if (!RegisterClassExW(&c) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    CreateWindowExW(0, c.lpszClassName, L"Lumora", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, c.hInstance, nullptr);
}

}  // namespace

void block_stop_signals() {
    stop_event();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    open_request_window();
}

bool wait_for_stop_signal(std::chrono::milliseconds timeout) {
    const HANDLE event = stop_event();
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The window's messages arrive on the thread that made it: this wait
        // delivers them while it lasts.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const DWORD ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
        const DWORD woke = MsgWaitForMultipleObjects(1, &event, FALSE, ms, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) return true;
        if (woke != WAIT_OBJECT_0 + 1) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    }
}

#else

void raise_open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

int open_file_limit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur > static_cast<rlim_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(limit.rlim_cur);
}

namespace {
sigset_t stop_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void block_stop_signals() {
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool wait_for_stop_signal(std::chrono::milliseconds timeout) {
    const sigset_t set = stop_set();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    ts.tv_nsec = static_cast<long>((timeout.count() % 1000) * 1000000);
    return sigtimedwait(&set, nullptr, &ts) > 0;
}

#endif

}  // namespace vx::lumora
