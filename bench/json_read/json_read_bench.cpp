// Times the reading of one game database in this process, the best of
// <runs> (on a shared machine the minimum is the steadiest figure):
//   object_file: what the desktop's catalogue load reads, the file with each
//                record's text kept (the reader of our own, in parts);
//   library:     the same file through the JSON library's reader alone.
// Each figure is printed as "<name>_ms=<wall> <name>_cpu_ms=<process CPU>".
//   json_read_bench <file> [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "best_of.hpp"
#include "vx/json_io.hpp"

namespace {

bool timed(const char* name, int runs, const std::function<bool()>& work) {
    const vx::bench::BestOf best = vx::bench::best_of(runs, work);
    if (!best.ok) return false;
    std::printf("%s_ms=%.1f %s_cpu_ms=%.1f\n", name, best.wall_ms, name, best.cpu_ms);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: json_read_bench <file> [runs]\n");
        return 2;
    }
    const vx::fs::path path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::size_t members = 0;
    const bool ok = timed("object_file", runs, [&] {
        const vx::JsonObjectFile file = vx::load_json_object_file(path, 4);
        members = file.load.value.size();
        return file.load.ok;
    }) && timed("library", runs, [&] { return vx::_safe_load_json(path).ok; });
    std::printf("members=%zu\n", members);
    return ok ? 0 : 1;
}
