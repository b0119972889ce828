// Times one start of VexilonV2 on an X display: from just before the program
// is executed to the moment its main window (title "VEXILON [...") is mapped,
// then the resident memory of the idle window a few seconds later.
//
//   startup_probe <VexilonV2> [idle seconds]      (DISPLAY must name the X server)
//
// Prints one line: "startup_ms=<ms> idle_rss_mb=<MB>"; exit 1 when the window
// did not appear within 20 s.

#include <xcb/xcb.h>

#include "x_main_window.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double rss_mb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <VexilonV2> [idle seconds]\n", argv[0]);
        return 2;
    }
    const double idle_seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The program's console lines would mix with the figures.
        const int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) {
            dup2(null_fd, 1);
            dup2(null_fd, 2);
        }
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    bool shown = false;
    while (Clock::now() - t0 < std::chrono::seconds(20)) {
        if (vx::bench::vexilon_main_window(c, root) != XCB_WINDOW_NONE) {
            shown = true;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    double rss = -1;
    if (shown) {
        std::this_thread::sleep_for(std::chrono::duration<double>(idle_seconds));
        rss = rss_mb(pid);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    xcb_disconnect(c);
    if (!shown) {
        std::fprintf(stderr, "the main window did not appear\n");
        return 1;
    }
    std::printf("startup_ms=%.1f idle_rss_mb=%.1f\n", ms, rss);
    return 0;
}
