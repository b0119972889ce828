/*
 * Prints a colour for a stream, as in {12, 7, 0}.
 */
#include "vx/rgb.hpp"

#include <ostream>

namespace vx {

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << '{' << c.r << ", " << c.g << ", " << c.b << '}';
}

}  // namespace vx
