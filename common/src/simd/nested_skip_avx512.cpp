// Built with AVX-512BW, PCLMUL and POPCNT; only called where the processor has them.
#include "../nested_skip.hpp"

#include "../nested_skip.inc"

namespace vx::detail {

bool scan_blocks_avx512(const char* data, std::size_t n, std::size_t& pos, NestedScan& st) {
    return scan_blocks_impl(data, n, pos, st);
}

}  // namespace vx::detail
