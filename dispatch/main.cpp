#include <cstdio>
#include <exception>

#include "cuevane/app.hpp"

int main(int argc, char** argv) {
    try {
        return vx::cuevane::cuevane_main(argc, argv);
    } catch (const std::exception& e) {
        // The front-end never waits for us; a failure is reported, not raised.
        std::fprintf(stderr, "[Dispatch] Error: %s\n", e.what());
        return 1;
    }
}
