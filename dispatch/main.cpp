/*
 * Hands the arguments to cuevane_main as UTF-8 and returns its exit code, or 1 when a
 * std::exception escapes.
 */
#include <cstdio>
#include <exception>

#include <string>
#include <vector>

#include "cuevane/app.hpp"
#include "vx/platform_info.hpp"

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args = vx::utf8_arguments(argc, argv);
        std::vector<char*> utf8_argv;
        for (auto& a : args) utf8_argv.push_back(a.data());
        // The pointers borrow from args; the null keeps argv[argc] null as C programs expect.
        utf8_argv.push_back(nullptr);
        return vx::cuevane::cuevane_main(static_cast<int>(args.size()), utf8_argv.data());
    } catch (const std::exception& e) {
        // The front-end never waits for us; a failure is reported, not raised.
        std::fprintf(stderr, "[Dispatch] Error: %s\n", e.what());
        return 1;
    }
}
