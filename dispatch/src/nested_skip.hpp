#pragma once
// Skipping a nested JSON value by its brackets and strings alone.

#include <cstddef>
#include <string_view>

namespace vx::detail {

// `pos` is at a "{" or "["; on success it ends just after the matching bracket.
bool skip_nested_generic(std::string_view s, std::size_t& pos);
#if VX_HAVE_AVX2_SKIP
bool skip_nested_avx2(std::string_view s, std::size_t& pos);
#endif

// The fastest kernel this processor runs.
bool skip_nested(std::string_view s, std::size_t& pos);

}  // namespace vx::detail
