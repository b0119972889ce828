// Times `show` of the service client, one call per frame as the LED loop
// makes it: the deck's 25 names plus the pin map's, a fresh connection each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ServiceAdapter.hpp"

// Sets 25 button colours per frame and times only the show call that follows, then prints
// percentiles in microseconds. It measures with or without a running service, and the first output
// line tells which case the figures belong to.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PORT [COUNT]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 3000;

    vx::app::adapter::ArcadeOptions options;
    options.log = [](const std::string&) {};
    vx::app::adapter::Arcade client(port, "127.0.0.1", options);
    const bool online = client.is_connected();
    const char* deck[] = {"P1_A",  "P1_B",  "P1_C",  "P1_X",  "P1_Y",     "P1_Z",     "P1_R1", "P1_L1", "P1_R2",
                          "P1_L2", "P2_A",  "P2_B",  "P2_C",  "P2_X",     "P2_Y",     "P2_Z",  "P2_R1", "P2_L1",
                          "P2_R2", "P2_L2", "REWIND", "MENU", "P1_START", "P2_START", "TRACKBALL"};

    std::vector<double> us;
    us.reserve(count);
    for (int i = -50; i < count; ++i) {  // 50 warm-up calls
        // The argument starts at 0, grows by 5 and wraps after 51 frames (51 * 5 = 255), so
        // consecutive frames ask for different colours.
        const auto rgb = vx::app::adapter::wheel(((i + 50) * 5) % 255);
        for (const char* name : deck) client.set(name, rgb);
        const auto t0 = std::chrono::steady_clock::now();
        client.show();
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= 0) us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    // Needs at least one sample. With 3000 sorted samples, the median is index 1500 and p99 index
    // 2970.
    const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    std::printf("service %s, %d calls of show, %zu names per request\n", online ? "running" : "not running", count,
                client.pixels().size());
    std::printf("median %.1f us   p99 %.1f us   max %.1f us\n", at(0.5), at(0.99), us.back());
    return 0;
}
