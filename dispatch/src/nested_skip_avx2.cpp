// Built with AVX2, PCLMUL and POPCNT; only called where the processor has them.
#include "nested_skip.hpp"

#include "nested_skip.inc"

namespace vx::detail {

bool skip_nested_avx2(std::string_view s, std::size_t& pos) { return skip_nested_value(s, pos); }

}  // namespace vx::detail
