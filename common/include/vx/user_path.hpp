#pragma once
// Paths as an operator writes them in the environment or on a command line.

#include <filesystem>
#include <string>
#include <string_view>

namespace vx {

// A leading "~" alone or before a separator becomes the home folder
// (USERPROFILE on Windows, else HOME); "~user" and an unknown home stay as written.
std::string expand_user(std::string_view text);

// $NAME and ${NAME} (and %NAME% on Windows) replaced by their values; unknown
// variables stay as written.
std::string expand_vars(std::string_view text);

// A leading "~" and environment variables ($NAME, ${NAME}; %NAME% on Windows)
// expanded, then normalised; unknown variables stay as written.
std::filesystem::path expand_user_path(std::string_view text);

}  // namespace vx
