// Times the dispatcher's kernels that skip a nested value by its brackets and
// strings, over the text of a game database (every record skipped), the best
// of <runs>:
//   skip_kernels_bench <database> [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "../../common/src/nested_skip.hpp"

namespace {

using Kernel = bool (*)(const char*, std::size_t, std::size_t&, vx::detail::NestedScan&);

// Skips every record of the outermost object; the count shows all were found.
std::size_t skip_all(Kernel kernel, const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = text.find('{', 1); at != std::string::npos; at = text.find('{', at)) {
        vx::detail::NestedScan st;
        std::size_t pos = at;
        if (!kernel(text.data(), text.size(), pos, st)) break;
        ++found;
        at = pos;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: skip_kernels_bench <database> [runs]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    text.append(64, ' ');
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const struct {
        const char* name;
        Kernel kernel;
        bool runs_here;
    } kernels[] = {
        {"generic", vx::detail::scan_blocks_generic, true},
#if VX_HAVE_AVX2_SKIP
        {"avx2", vx::detail::scan_blocks_avx2, __builtin_cpu_supports("avx2") != 0},
        {"avx512", vx::detail::scan_blocks_avx512, __builtin_cpu_supports("avx512bw") != 0},
#endif
    };
    for (const auto& k : kernels) {
        if (!k.runs_here) continue;
        double best = 1e18;
        std::size_t found = 0;
        for (int i = 0; i < runs; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            found = skip_all(k.kernel, text);
            best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        std::printf("%s_ms=%.2f records=%zu MB/s=%.0f\n", k.name, best, found, text.size() / best / 1e3);
    }
    return 0;
}
