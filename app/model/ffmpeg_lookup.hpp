#pragma once
// Where the application finds the ffmpeg program it runs for sound
// conversion and video audio. Only the installation's assets folders and the
// absolute entries of the search path are looked in: a program planted in the
// working folder, or reached through a relative PATH entry, is never run.

#include <filesystem>
#include <optional>
#include <string>

namespace vx::app {

// `exe_dir`: the program's folder (its assets/ and _internal/assets/ are
// looked in); `search_path`: the PATH value.
std::optional<std::filesystem::path> find_ffmpeg_in(const std::filesystem::path& exe_dir,
                                                    const std::string& search_path);

// The same with the running program's folder and the environment's PATH.
std::optional<std::filesystem::path> find_ffmpeg();

}  // namespace vx::app
