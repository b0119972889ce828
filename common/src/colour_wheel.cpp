/*
 * Fades from green to red to blue and back as p runs 0 to 255.
 */
#include "vx/colour_wheel.hpp"

namespace vx {

Rgb wheel(int p) {
    if (p < 85) return {3 * p, 255 - 3 * p, 0};
    if (p < 170) {
        const int q = p - 85;
        return {255 - 3 * q, 0, 3 * q};
    }
    const int q = p - 170;
    return {0, 3 * q, 255 - 3 * q};
}

}  // namespace vx
