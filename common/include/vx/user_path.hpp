#pragma once
// Paths as an operator writes them in the environment or on a command line.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace vx {

// Paths travel through the programs as UTF-8 text: settings, command lines,
// the environment, messages. These two are the only crossings between that
// text and a path, because the standard library takes a std::string for the
// local code page on Windows (a folder named "Vexilön" would become another
// folder there, and a CJK name would not convert back at all).
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// std::fopen by the path itself, in the platform's own (wide on Windows) form.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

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
