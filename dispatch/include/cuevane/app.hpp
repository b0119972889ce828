#pragma once
// The whole run of the Cuevane program.

namespace vx::cuevane {

int cuevane_main(int argc, char** argv);

}  // namespace vx::cuevane
