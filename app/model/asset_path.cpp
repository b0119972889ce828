/*
 * Builds the ordered list of places for an asset and picks the first that exists. The list is made
 * without touching the disk; asset_path supplies the real folders and does the checking.
 */
#include "asset_path.hpp"

#include <system_error>

#include "vx/app_paths.hpp"

namespace vx::app {

std::vector<std::filesystem::path> asset_candidates(const std::filesystem::path& exe_dir,
                                                    const std::filesystem::path& work_dir, const std::string& filename) {
    std::vector<std::filesystem::path> out;
    // A compiled program has no separate module folder: the executable's
    // folder stands for both.
    if (!exe_dir.empty()) {
        out.push_back(exe_dir / "assets" / filename);
        out.push_back(exe_dir / "_internal" / "assets" / filename);
        out.push_back(exe_dir / filename);
    }
    if (!work_dir.empty()) {
        out.push_back(work_dir / "assets" / filename);
        out.push_back(work_dir / filename);
    }
    return out;
}

std::filesystem::path asset_path(const std::string& filename) {
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    // A working folder that cannot be read is passed as empty, which drops its two candidates
    // instead of throwing.
    const auto candidates = asset_candidates(executable_dir(), ec ? std::filesystem::path() : cwd, filename);
    for (const auto& c : candidates)
        if (std::filesystem::exists(c, ec)) return c;
    // With nothing found the program's assets folder is named, or the bare file name if both
    // folders are unknown.
    return candidates.empty() ? std::filesystem::path(filename) : candidates.front();
}

}  // namespace vx::app
