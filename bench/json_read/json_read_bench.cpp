// Times the reading of one game database in this process, the best of
// <runs> (on a shared machine the minimum is the steadiest figure):
//   object_file: what the desktop's catalogue load reads, the file with each
//                record's text kept (the skim, then the library on each
//                record, in parts);
//   compare:     of that load, the check of each kept record's text against
//                the writer's output for its value (one thread), with the
//                records parsed beforehand;
//   library:     the same file through the JSON library's reader alone;
//   catalogue:   the desktop catalogue's own load (only the fields the lists
//                read built of each kept record).
// Each figure is printed as "<name>_ms=<wall> <name>_cpu_ms=<process CPU>";
// object_file_rss_mb is the process's resident memory while one load is held.
//   json_read_bench <file> [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "best_of.hpp"
#include "game_catalogue.hpp"
#include "vx/json_file_form.hpp"
#include "vx/json_io.hpp"

namespace {

bool timed(const char* name, int runs, const std::function<bool()>& work) {
    const vx::bench::BestOf best = vx::bench::best_of(runs, work);
    if (!best.ok) return false;
    std::printf("%s_ms=%.1f %s_cpu_ms=%.1f\n", name, best.wall_ms, name, best.cpu_ms);
    std::fflush(stdout);
    return true;
}

double rss_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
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
    });
    {
        const vx::JsonObjectFile file = vx::load_json_object_file(path, 4);
        std::printf("object_file_rss_mb=%.1f\n", rss_mb());
        std::vector<std::pair<vx::json, std::string_view>> kept;
        for (const std::string_view text : file.member_forms)
            if (!text.empty()) kept.emplace_back(vx::json::parse(text.begin(), text.end()), text);
        std::size_t same = 0;
        timed("compare", runs, [&] {
            std::string written;
            same = 0;
            for (const auto& [value, text] : kept) {
                written.clear();
                vx::append_file_form(written, value, 4, 1);
                same += written == text;
            }
            return true;
        });
        std::printf("kept=%zu same=%zu\n", kept.size(), same);
    }
    const bool library = ok && timed("library", runs, [&] { return vx::_safe_load_json(path).ok; });
    const bool catalogue = library && timed("catalogue", runs, [&] {
        vx::app::GameCatalogue games;
        games.load(path);
        return games.db().size() == members;
    });
    std::printf("members=%zu\n", members);
    return ok && library && catalogue ? 0 : 1;
}
