// Analyses one WAV file: the analysis as JSON on stdout; the time taken and the
// peak resident memory on stderr.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "AudioFXEngine.hpp"

namespace {

// Peak resident set size in MB (Linux), or -1.
double peak_rss_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: audio_analyze FILE.wav\n";
        return 2;
    }
    try {
        const vx::app::AudioFXEngine engine;
        const auto t0 = std::chrono::steady_clock::now();
        const vx::json analysis = engine.analyze_wav(argv[1]);
        const auto t1 = std::chrono::steady_clock::now();
        std::cout << vx::dump_file_form(analysis, 2) << "\n";
        std::fprintf(stderr, "frames: %zu\nanalyse: %.3f s\npeak memory: %.1f MB\n", analysis["rms"].size(),
                     std::chrono::duration<double>(t1 - t0).count(), peak_rss_mb());
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
