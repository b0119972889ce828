#pragma once
// Paths as an operator writes them in the environment or on a command line.

#include <filesystem>
#include <string_view>

namespace vx {

// A leading "~" and environment variables ($NAME, ${NAME}; %NAME% on Windows)
// expanded, then normalised; unknown variables stay as written.
std::filesystem::path expand_user_path(std::string_view text);

}  // namespace vx
