/*
 * Holds the portable block scanner and the choice between it and the AVX kernels, where those are
 * built in.
 */
#include "nested_skip.hpp"

#include "nested_skip.inc"

namespace vx::detail {

bool scan_blocks_generic(const char* data, std::size_t n, std::size_t& pos, NestedScan& st) {
    return scan_blocks_impl(data, n, pos, st);
}

bool scan_blocks(const char* data, std::size_t n, std::size_t& pos, NestedScan& st) {
#if VX_HAVE_AVX2_SKIP
    // The processor is asked once, on the first call; AVX-512 is considered only when the AVX2
    // test passed too.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    if (avx512) return scan_blocks_avx512(data, n, pos, st);
    if (avx2) return scan_blocks_avx2(data, n, pos, st);
#endif
    return scan_blocks_generic(data, n, pos, st);
}

}  // namespace vx::detail
