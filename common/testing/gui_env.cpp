// Linked into widget tests: they run without a display unless one is chosen.
#include <cstdlib>

namespace {
const bool offscreen_platform = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();
}  // namespace
