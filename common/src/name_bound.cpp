/*
 * Words the complaint about a text longer than its bound in bytes; a text of exactly `bound` bytes
 * gives an empty string.
 */
#include "vx/name_bound.hpp"

namespace vx {

std::string length_problem(std::string_view text, std::string_view what, std::size_t bound) {
    if (text.size() <= bound) return {};
    return std::string(what) + " is " + std::to_string(text.size()) + " bytes long, more than the " +
           std::to_string(bound) + " it may have; it was not used";
}

}  // namespace vx
