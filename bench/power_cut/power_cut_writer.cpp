// Saves one file over and over through one of the suite's write paths, until
// it is killed, and prints the number of each save once the call returned
// (the point where a program tells the operator it saved).
//
//   power_cut_writer <settings|json|pieces> <file> [first save number]
//
// settings: the settings merge-write (VexilonV2 and Lumora), json: the JSON
// file write (libraries, profiles, maps, decks), pieces: the piecewise write
// of the game database. Each save holds its number and a payload made from
// it, so that a file from the cut image tells which save it is and whether
// it is whole.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vx/json_io.hpp"

namespace {

// About 256 KiB, so that a save spans many blocks.
std::string payload(long round) {
    const std::string unit = "save " + std::to_string(round) + ";";
    std::string out;
    while (out.size() < 256 * 1024) out += unit;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s <settings|json|pieces> <file> [first save number]\n", argv[0]);
        return 2;
    }
    const std::string_view mode = argv[1];
    const vx::fs::path file = argv[2];
    if (mode != "settings" && mode != "json" && mode != "pieces") {
        std::fprintf(stderr, "unknown write path: %s\n", argv[1]);
        return 2;
    }
    const long first = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 1;
    for (long round = first;; ++round) {
        const std::string body = payload(round);
        try {
            if (mode == "settings") {
                vx::merge_write_json_object(file, vx::json{{"round", round}, {"payload", body}}, 2);
            } else if (mode == "json") {
                vx::write_json_file(file, vx::json{{"round", round}, {"payload", body}}, 2);
            } else {
                const std::string head = "{\n  \"round\": " + std::to_string(round) + ",\n  \"payload\": \"";
                const std::vector<std::string_view> pieces{head, std::string_view(body).substr(0, body.size() / 2),
                                                           std::string_view(body).substr(body.size() / 2), "\"\n}"};
                vx::write_file_atomic(file, pieces);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "save %ld failed: %s\n", round, e.what());
            return 1;
        }
        std::printf("%ld\n", round);
        std::fflush(stdout);
    }
}
