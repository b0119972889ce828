// Another program of the suite, as far as a shared file goes, for tests that
// need it in a process of its own (a lock dies with its process, a temporary
// file outlives it):
//
//   vx_lock_child hold <root> <file>   takes the file's writer lock, prints
//                                      "held" and keeps it until killed
//   vx_lock_child write <root> <file>  saves the file (32 MiB) over and over, printing
//                                      each save's number, until killed
//
// <root> is the application root the test made, so that the lock is looked
// for where the test's own process looks for it.

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vx/app_paths.hpp"
#include "vx/file_lock.hpp"
#include "vx/json_io.hpp"
#include "vx/user_path.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <hold|write> <root> <file>\n", argv[0]);
        return 2;
    }
    const std::string_view mode = argv[1];
    vx::override_app_root_for_tests(vx::path_from_utf8(argv[2]));
    const vx::fs::path file = vx::path_from_utf8(argv[3]);
    try {
        if (mode == "hold") {
            vx::FileWriteLock lock(file, std::chrono::seconds(60));
            std::printf("held\n");
            std::fflush(stdout);
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }
        if (mode == "write") {
            // 32 MiB from one buffer made once: the saves follow each other
            // with next to nothing between them, so a kill nearly always
            // falls inside one.
            const std::string mib(1 << 20, 'x');
            const std::vector<std::string_view> pieces(32, mib);
            for (long round = 1;; ++round) {
                vx::write_file_atomic(file, pieces);
                std::printf("%ld\n", round);
                std::fflush(stdout);
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode: %s\n", argv[1]);
    return 2;
}
