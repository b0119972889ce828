#pragma once
// The colour wheel every rainbow uses (the service's animation and self-test,
// the desktop's LED loop and previews): position 0..255 to RGB in three ramps,
// green to red, red to blue, blue to green.

#include <array>

#include "vx/rgb.hpp"

namespace vx {

Rgb wheel(int position);

}  // namespace vx
