/*
 * Chooses at run time between the AVX2 skipper, where built in, and the generic one.
 */
#include "nested_skip.hpp"

#include "nested_skip.inc"

namespace vx::detail {

bool skip_nested_generic(std::string_view s, std::size_t& pos) { return skip_nested_value(s, pos); }

bool skip_nested(std::string_view s, std::size_t& pos) {
#if VX_HAVE_AVX2_SKIP
    // Tested once, on the first call, then kept for later calls.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (avx2) return skip_nested_avx2(s, pos);
#endif
    return skip_nested_generic(s, pos);
}

}  // namespace vx::detail
