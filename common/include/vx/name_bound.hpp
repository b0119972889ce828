#pragma once
// Bounds on names and paths the programs take from files. A list or label
// showing a megabyte-long entry stalls the window for minutes, so a longer
// one is refused with a message instead of being shown.

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// Longest name taken from a file (a map, profile, LED or deck name).
inline constexpr std::size_t MAX_NAME_BYTES = 256;
// Longest path taken from a file (a last profile, a configured file).
inline constexpr std::size_t MAX_PATH_BYTES = 4096;

// Empty when `text` is within `bound`; else the message naming `what` and the
// length found ("... was not used").
std::string length_problem(std::string_view text, std::string_view what, std::size_t bound);
inline std::string name_length_problem(std::string_view name, std::string_view what) {
    return length_problem(name, what, MAX_NAME_BYTES);
}

}  // namespace vx
