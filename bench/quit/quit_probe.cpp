// Times one QUIT of VexilonV2 on an X display: starts the program, waits for
// its main window (title "VEXILON [...") to be mapped and for the given
// settle time (every tab is built before the window is shown; the settle
// lets the loops and the first service requests run), then closes the
// window the way the window manager's close button does (WM_DELETE_WINDOW,
// which with no tray icon running takes the same path as QUIT) and measures
// until the process has ended.
//
//   quit_probe <VexilonV2> [settle seconds]      (DISPLAY must name the X server)
//
// Prints one line: "quit_ms=<ms> exit=<code>"; exit 1 when the window did not
// appear within 20 s or the program did not end within 20 s of the close.

#include <xcb/xcb.h>

#include "x_main_window.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

void send_delete(xcb_connection_t* c, xcb_window_t w) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom(c, "WM_PROTOCOLS");
    ev.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    ev.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <VexilonV2> [settle seconds]\n", argv[0]);
        return 2;
    }
    const double settle = argc > 2 ? std::atof(argv[2]) : 3.0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const pid_t pid = fork();
    if (pid == 0) {
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0 && !std::getenv("VX_QUIT_PROBE_OUTPUT")) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto t0 = Clock::now();
    xcb_window_t w = XCB_WINDOW_NONE;
    int status = 0;
    while (Clock::now() - t0 < std::chrono::seconds(20)) {
        w = vx::bench::vexilon_main_window(c, root);
        if (w != XCB_WINDOW_NONE) break;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended before its window appeared\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (w == XCB_WINDOW_NONE) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::fprintf(stderr, "the main window did not appear\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));

    const auto closed = Clock::now();
    send_delete(c, w);
    bool ended = false;
    while (Clock::now() - closed < std::chrono::seconds(20)) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - closed).count();
    xcb_disconnect(c);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::fprintf(stderr, "the program did not end within 20 s of the close\n");
        return 1;
    }
    std::printf("quit_ms=%.1f exit=%d\n", ms, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
