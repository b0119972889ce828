#pragma once
// Where the application finds a read-only asset (pictures, sounds, texts).

#include <filesystem>
#include <string>
#include <vector>

namespace vx::app {

// The folders looked in, in order, each joined with `filename`: the program's
// folder (its assets/, _internal/assets/, the folder itself), then the
// working folder (its assets/, the folder itself).
std::vector<std::filesystem::path> asset_candidates(const std::filesystem::path& exe_dir,
                                                    const std::filesystem::path& work_dir, const std::string& filename);

// The first candidate that exists, else the first candidate: callers test for
// existence themselves.
std::filesystem::path asset_path(const std::string& filename);

}  // namespace vx::app
