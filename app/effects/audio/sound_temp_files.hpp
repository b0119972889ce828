#pragma once
// The sound import's files outside the data folder: temporary WAVs, private
// temporary folders and the sweep of those a dead process left, and the cut
// of a WAV's frames the trimmed preview plays.

#include <filesystem>
#include <string>

namespace vx::app {

// A new empty file with a unique name ending in ".wav" in `dir` (the
// system's temporary folder when empty), made in one step (never a name
// chosen first and made later). Throws std::runtime_error with the system's
// reason.
std::filesystem::path create_temp_wav(const std::string& prefix, const std::filesystem::path& dir = {});
// A new folder of this user's alone with a unique name in the system's
// temporary folder, made the same way: `prefix`, the process id, "-" and a
// tag. Throws std::runtime_error.
std::filesystem::path create_private_temp_dir(const std::string& prefix);
// Removes what a process that ended without its clean-up (killed, crashed)
// left of such folders: those of `prefix` whose process no longer runs. A
// folder of this process or of one still running stays. Returns how many went.
int remove_leftover_private_temp_dirs(const std::string& prefix);

// Frames [first, last) of a WAV copied into `out` with the same channels,
// sample format and rate; the frame count of `in` when asked with last < 0.
// Throws std::runtime_error.
long long wav_frame_count(const std::filesystem::path& in);
void copy_wav_frames(const std::filesystem::path& in, const std::filesystem::path& out, long long first,
                     long long last);

}  // namespace vx::app
