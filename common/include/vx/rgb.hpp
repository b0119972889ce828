#pragma once
// One LED colour as every program passes it around: red, green and blue,
// each 0..255 once it is sent or stored (readers clamp what they take in).

#include <array>

namespace vx {

using Rgb = std::array<int, 3>;

}  // namespace vx
